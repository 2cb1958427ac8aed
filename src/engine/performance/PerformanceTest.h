#pragma once
// The benchmark: the grid of PerformanceGrid.h measured past every cache, on a
// test file in a drive's free space or, read only, on a whole device.
//
// On a drive, the test file is made in its root, its room reserved, then
// written whole with stamped data (every sector carries its offset and this
// run's key, and no two sectors alike: a drive that compresses gains nothing)
// and flushed before anything is read. Each cell then runs `runs` times for
// `runMilliseconds`, the best run kept; every read is compared with what was
// written there, so that a figure from a cache that kept something else, or
// from a drive that lost or moved the data, is flagged and kept out of the
// verdicts rather than shown as a speed. The file is deleted however the test
// ends, before its verdict is told.
//
// A drive without room for the size asked gets a smaller file (a line says so),
// one without room for the smallest test is not tested. A request that fails,
// a device that is gone or no longer answers, ends the test with a line. A
// stop is looked at every millisecond, and the requests in flight are waited for.
// A system that gives no queue of requests (io_uring disabled) gets no test, with a line.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TestObserver.h"
#include "engine/performance/PerformanceGrid.h"
#include "platform/SystemServices.h"

namespace platform {
class TBlockDevice;
}

namespace engine {

struct TRunResult;
class TSectorStamp;

class TPerformanceTest {
public:
    using TClock = std::function<std::int64_t()>;  // nanoseconds of a steady clock

    TPerformanceTest(TTestObserver& observer, const platform::SystemServices& services, TPerformanceOptions options);

    // On a drive (its root, or any path on it), or with options.readOnly on a
    // device or an image file. Ends with TestEnded.
    TOutcome Run(const std::string& target);

    // The rights to read the device were missing (read only).
    bool AccessDenied() const { return FAccessDenied; }
    // The test file of the last run (deleted by now); empty read only.
    const std::string& TestFile() const { return FTestFile; }
    // The cells told, in the grid's order (the writes left out read only).
    const std::vector<TPerformanceCell>& Cells() const { return FCells; }

private:
    struct TStopped {};
    std::unique_ptr<platform::TBlockDevice> OpenTestFile(const std::string& driveRoot);
    std::unique_ptr<platform::TBlockDevice> OpenDevice(const std::string& path);
    TOutcome Measure(platform::TBlockDevice& device);
    bool Prepare(platform::TBlockDevice& device);
    bool MeasureCell(platform::TBlockDevice& device, int cell);
    // The error line of a run that ended on a failure; false when it did.
    bool RunWent(const TRunResult& run, std::string_view what);
    void TellVerdict();
    TOutcome DeleteTestFile(TOutcome outcome);
    bool StopNow();

    TTestObserver& FObserver;
    const platform::SystemServices& FServices;
    TPerformanceOptions FOptions;
    TClock FClock;
    std::uint64_t FKey = 0;
    std::string FContext;
    std::string FTestFile;
    std::int64_t FSpan = 0;
    std::vector<TPerformanceCell> FCells;
    std::vector<std::int64_t> FSequentialWriteRuns;  // bytes a second of each sequential write run
    bool FAccessDenied = false;
    bool FWrongData = false;
    bool FStopped = false;
};

}  // namespace engine
