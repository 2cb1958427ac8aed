#include "engine/BlockWorker.h"

namespace engine {

TBlockWorker::TBlockWorker() : FThread([this] { Loop(); }) {}

TBlockWorker::~TBlockWorker() {
    {
        std::unique_lock<std::mutex> guard(FLock);
        FChanged.wait(guard, [this] { return !FBusy; });
        FEnding = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TBlockWorker::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FJob = std::move(job);
        FBusy = true;
    }
    FChanged.notify_all();
}

void TBlockWorker::Wait() {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [this] { return !FBusy; });
}

void TBlockWorker::Loop() {
    std::unique_lock<std::mutex> guard(FLock);
    while (true) {
        FChanged.wait(guard, [this] { return FBusy || FEnding; });
        if (FEnding) return;
        std::function<void()> job = std::move(FJob);
        guard.unlock();
        job();
        guard.lock();
        FBusy = false;
        FChanged.notify_all();
    }
}

}  // namespace engine
