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
    FState.store(TState::Ending, std::memory_order_release);
    FState.notify_all();
    FThread.join();
}

void TBlockWorker::Start(std::function<void()> job) {
    FJob = std::move(job);
    FState.store(TState::Busy, std::memory_order_release);
    FState.notify_all();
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
    while (state == from) {
        FState.wait(from, std::memory_order_acquire);
        state = FState.load(std::memory_order_acquire);
    }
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
        FState.store(TState::Idle, std::memory_order_release);
        FState.notify_all();
    }
}

}  // namespace engine
