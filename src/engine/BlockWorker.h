#pragma once
// A second pair of hands for the checked free-space test: it stamps the next
// block while the test's thread writes this one, and compares the last block
// read while the next is read, so that the check costs the medium no time.
// One job at a time; the owner waits for it before touching its buffer again.
// The job never calls the observer and never throws.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class TBlockWorker {
public:
    TBlockWorker();
    // Waits for the job under way, then ends the thread.
    ~TBlockWorker();
    TBlockWorker(const TBlockWorker&) = delete;
    TBlockWorker& operator=(const TBlockWorker&) = delete;

    // Hands over a job; the one before must have been waited for.
    void Start(std::function<void()> job);
    // Returns once the job handed over last is done (at once when there is none).
    void Wait();

private:
    void Loop();

    std::mutex FLock;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FBusy = false;
    bool FEnding = false;
    std::thread FThread;  // last: it starts once the rest is ready
};

}  // namespace engine
