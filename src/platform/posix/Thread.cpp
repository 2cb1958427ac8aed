/*
 * Runs a given body on a thread that is created at once but waits until it is resumed, and offers
 * a plain lock beside it. The owner and the new thread share one State, whose mutex guards the
 * flags and whose condition variable wakes the waiting thread. Any priority must be set before
 * Resume, because the thread reads it once on waking. Destruction cancels a body that was never
 * started, or waits for one that was.
 */
#include "platform/Thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"

namespace platform {

namespace {

// The lowest nice value (highest priority) the system lets this thread take.
// Real-time classes are left alone: a thread in one could starve the window.
void RaiseOwnPriority() {
    // On Linux a nice value belongs to the single thread, so its kernel id is passed. If every
    // value is refused, the thread keeps the priority it had.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    for (int nice = -20; nice < 0; ++nice)
        if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
}

}  // namespace

struct Thread::State {
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable resumed;
    bool started = false;
    bool cancelled = false;
    bool highestPriority = false;
    std::atomic<bool> finished{false};
    std::thread thread;
};

Thread::Thread(std::function<void()> body) : FState(std::make_shared<State>()) {
    FState->body = std::move(body);
    try {
        // The lambda holds its own reference to the State. An exception leaving the body would end
        // the process, so the body must handle its own.
        FState->thread = std::thread([state = FState] {
            bool highestPriority = false;
            {
                std::unique_lock lock(state->mutex);
                state->resumed.wait(lock, [&] { return state->started || state->cancelled; });
                if (state->cancelled) {
                    state->finished = true;
                    return;
                }
                highestPriority = state->highestPriority;
            }
            // Done with the lock released, so the owner can still take the mutex while the body
            // runs.
            if (highestPriority) RaiseOwnPriority();
            state->body();
            state->finished = true;
        });
    } catch (const std::system_error& error) {
        throw Exception(FormatText(texts::ThreadCreateError, {error.code().message()}));
    }
}

Thread::~Thread() {
    {
        std::lock_guard lock(FState->mutex);
        if (!FState->started) FState->cancelled = true;
    }
    FState->resumed.notify_all();
    WaitFor();
}

void Thread::SetHighestPriority() {
    std::lock_guard lock(FState->mutex);
    FState->highestPriority = true;
}

void NameCurrentThread(const std::string& name) {
    // The system keeps at most 15 bytes of a thread's name.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

void Thread::Resume() {
    {
        std::lock_guard lock(FState->mutex);
        FState->started = true;
    }
    FState->resumed.notify_all();
}

void Thread::WaitFor() {
    // Joining a thread never resumed would block forever, so Resume must come first. A second call
    // returns at once.
    if (FState->thread.joinable()) FState->thread.join();
}

bool Thread::Finished() const { return FState->finished; }

struct CriticalSection::State {
    std::mutex mutex;
};

CriticalSection::CriticalSection() : FState(std::make_unique<State>()) {}
CriticalSection::~CriticalSection() = default;
// The mutex is not recursive: a thread must not enter again before it leaves, and must leave from
// the thread that entered.
void CriticalSection::Enter() { FState->mutex.lock(); }
void CriticalSection::Leave() { FState->mutex.unlock(); }

}  // namespace platform
