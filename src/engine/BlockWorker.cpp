#include "engine/BlockWorker.h"

#include <system_error>
#include <utility>

#include "engine/ExceptionText.h"
#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace engine {

namespace {

// Longer than a block takes at memory speed, far shorter than at a medium's.
constexpr auto SpinLimit = std::chrono::microseconds(250);

}  // namespace

TBlockWorker::TBlockWorker() {
    try {
        FThread = std::thread([this] { Loop(); });
    } catch (const std::system_error& error) {
        // A thread limit, a cgroup's pids.max: the test cannot start.
        throw platform::Exception(platform::FormatText(platform::texts::ThreadCreateError, {SystemErrorText(error)}));
    }
}

TBlockWorker::~TBlockWorker() {
    WaitQuietly();
    SetState(TState::Ending);
    FThread.join();
}

void TBlockWorker::Start(std::function<void()> job) {
    FJob = std::move(job);
    SetState(TState::Busy);
}

void TBlockWorker::SetState(TState state) {
    {
        // Under the lock: a side that is about to sleep cannot miss it.
        std::lock_guard lock(FSleepLock);
        FState.store(state, std::memory_order_release);
    }
    FChanged.notify_all();
}

void TBlockWorker::Wait() {
    AwaitChange(TState::Busy, SpinLimit);
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void TBlockWorker::WaitQuietly() noexcept {
    AwaitChange(TState::Busy, SpinLimit);
    FFailure = nullptr;
}

TBlockWorker::TState TBlockWorker::AwaitChange(TState from, TClock::duration spin) {
    TState state = FState.load(std::memory_order_acquire);
    if (state != from) return state;
    const TClock::time_point until = TClock::now() + spin;
    while ((state = FState.load(std::memory_order_acquire)) == from && TClock::now() < until) {
    }
    if (state != from) return state;
    // A lock and a condition, not std::atomic::wait: the latter can miss a
    // notification where the system has no futex (GCC 12 on Windows).
    std::unique_lock lock(FSleepLock);
    FChanged.wait(lock, [&] { return (state = FState.load(std::memory_order_acquire)) != from; });
    return state;
}

void TBlockWorker::Loop() {
    // How long the worker spins for the next job: only while jobs come quickly.
    TClock::duration spin = TClock::duration::zero();
    while (true) {
        const TClock::time_point idleSince = TClock::now();
        if (AwaitChange(TState::Idle, spin) == TState::Ending) return;
        spin = TClock::now() - idleSince < SpinLimit ? SpinLimit : TClock::duration::zero();
        std::function<void()> job = std::move(FJob);
        try {
            job();
        } catch (...) {
            FFailure = std::current_exception();
        }
        SetState(TState::Idle);
    }
}

}  // namespace engine
