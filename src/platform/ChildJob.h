#pragma once
// Children that end with this process, however it ends: a window's child that
// the window no longer waits for (the health line's read) is never left
// running behind it. Windows: a job that kills what it holds when its last
// handle closes. POSIX: nothing to do (the child's own reader going away ends it).
#include <cstdint>

namespace platform {

class TChildJob {
public:
    TChildJob();
    ~TChildJob();
    TChildJob(const TChildJob&) = delete;
    TChildJob& operator=(const TChildJob&) = delete;

    // The process `processId`, started by this one, ends with it; false when it could not be held.
    bool Adopt(std::int64_t processId);

private:
    void* FJob = nullptr;
};

}  // namespace platform
