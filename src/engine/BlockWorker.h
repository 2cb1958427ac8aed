#pragma once
// A second pair of hands for the checked free-space test: it stamps the next
// block while the test's thread writes this one, and compares the last block
// read while the next is read, so that the check costs the medium no time.
// One job at a time; the owner waits for it before touching its buffer again.
// The job never calls the observer; what it throws (no memory for a list of
// bad sectors, ...) is raised again in the owner's thread by Wait.
//
// At memory speed a block takes a tenth of a millisecond, and waking a
// sleeping thread (a futex, and on a virtual machine a halted processor)
// costs as much as the job itself. So either side first spins for a short
// while, as long as the last gap between jobs was short; on a slow medium,
// where a block takes milliseconds, the worker sleeps at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <functional>
#include <thread>

namespace engine {

class TBlockWorker {
public:
    // Raises platform::Exception "Erreur de création de thread : ..." when no
    // thread can be made.
    TBlockWorker();
    // Waits for the job under way, then ends the thread.
    ~TBlockWorker();
    TBlockWorker(const TBlockWorker&) = delete;
    TBlockWorker& operator=(const TBlockWorker&) = delete;

    // Hands over a job; the one before must have been waited for.
    void Start(std::function<void()> job);
    // Returns once the job handed over last is done (at once when there is none);
    // raises what the job threw.
    void Wait();
    // The same without raising: for a test that is ending anyway.
    void WaitQuietly() noexcept;

private:
    enum class TState { Idle, Busy, Ending };
    using TClock = std::chrono::steady_clock;
    // Waits while the state is `from`: spins for at most `spin`, then sleeps.
    TState AwaitChange(TState from, TClock::duration spin);
    // Sets the state and wakes a side that sleeps on it.
    void SetState(TState state);
    void Loop();

    std::function<void()> FJob;  // written by the owner while Idle, taken by the worker once Busy
    std::exception_ptr FFailure;  // what the last job threw; written by the worker while Busy
    std::atomic<TState> FState{TState::Idle};
    std::mutex FSleepLock;  // a side sleeps on FChanged under it
    std::condition_variable FChanged;
    std::thread FThread;  // last: it starts once the rest is ready
};

}  // namespace engine
