#pragma once
// The free-space test: a temporary file in the root of a drive is filled, block
// by block, while the drive has a block free, flushed to the medium, read back
// from start to end, and deleted, however the test ends. Qt-free: the window,
// the command line and the benchmark drive it through a TTestObserver.
#include <cstdint>
#include <string>

#include "engine/TestObserver.h"
#include "platform/SystemServices.h"

namespace engine {

class TFreeSpaceTest {
public:
    // `services` gives the free space of the drive; a test may pass its own.
    TFreeSpaceTest(TTestObserver& observer, const platform::SystemServices& services);
    TFreeSpaceTest(const TFreeSpaceTest&) = delete;
    TFreeSpaceTest& operator=(const TFreeSpaceTest&) = delete;

    // The whole test on the drive whose root is given; ends with TestEnded.
    TOutcome Run(const std::string& driveRoot);

    // What this run wrote into its temporary file, and read back from it.
    std::int64_t BytesWritten() const { return FBytesWritten; }
    std::int64_t BytesReadBack() const { return FBytesReadBack; }

private:
    // True when the fill ended with the drive full; false after an error (its line given) or a stop.
    bool FillFreeSpace(const std::string& fileName);
    // True when the whole file was read back; false after an error (its line given) or a stop.
    bool ReadBackTempFile(const std::string& fileName);
    bool StopNow();

    TTestObserver& FObserver;
    const platform::SystemServices& FServices;
    std::int64_t FBytesWritten = 0;
    std::int64_t FBytesReadBack = 0;
    bool FStopped = false;
};

}  // namespace engine
