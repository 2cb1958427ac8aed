// The benchmark on real devices: ext4 and a whole device over faulty block
// images (tests/faultfs) attached to loop devices with direct I/O, and tmpfs.
// Figures that add up and that reached the device, the queue depth seen by the
// device itself, data read back wrong flagged and kept out of the verdicts, a
// device pulled out, a stop, a full and a small drive. Root: skipped otherwise.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/performance/PerformanceGrid.h"
#include "engine/performance/PerformanceTest.h"
#include "faultfs/FaultImageMount.h"
#include "platform/BlockDevice.h"
#include "platform/SystemServices.h"
#include "support/TmpfsMount.h"

namespace {

using engine::MiB;
using engine::TCellState;
using engine::TOutcome;

std::string Size(std::int64_t bytes) { return std::to_string(bytes); }

// What the benchmark tells, kept as it comes.
class Recorder : public engine::TEventHandler {
public:
    std::function<bool(const Recorder&)> stopWhen = [](const Recorder&) { return false; };
    std::function<void(const engine::TPerformanceRun&)> onRun = [](const engine::TPerformanceRun&) {};

    bool StopRequested() const override {
        if (!stopWhen(*this)) return false;
        if (stoppedAt == std::chrono::steady_clock::time_point{}) stoppedAt = std::chrono::steady_clock::now();
        return true;
    }
    void TempFileNamed(const std::string& name) override { file = name; }
    void PerformanceTarget(const engine::TPerformanceTarget& told) override { target = told; }
    void PerformanceRun(const engine::TPerformanceRun& run) override {
        ++runs;
        onRun(run);
    }
    void PerformanceCell(const engine::TPerformanceCell& cell) override { cells.push_back(cell); }
    void PerformanceVerdict(const engine::TPerformanceVerdict& told) override { verdict = told; }
    void BlockDone(const engine::TBlockDone& block) override { prepared = block.done; }
    void ErrorLine(std::string_view context, std::string_view message) override {
        errors.push_back(std::string(context) + ": " + std::string(message));
    }
    void NoticeLine(std::string_view context, std::string_view message) override {
        notices.push_back(std::string(context) + ": " + std::string(message));
    }
    void TestEnded(engine::TTestId, TOutcome ended) override { outcome = ended; }

    std::string Errors() const {
        std::string all;
        for (const std::string& line : errors) all += line + "\n";
        return all;
    }

    std::string file;
    engine::TPerformanceTarget target;
    std::vector<engine::TPerformanceCell> cells;
    engine::TPerformanceVerdict verdict;
    std::vector<std::string> errors, notices;
    std::int64_t prepared = 0;
    int runs = 0;
    TOutcome outcome = TOutcome::NotStarted;
    mutable std::chrono::steady_clock::time_point stoppedAt;  // when the stop was first asked
};

engine::TPerformanceOptions Quick(std::int64_t testBytes, std::int64_t runMs = 300) {
    engine::TPerformanceOptions options;
    options.testBytes = testBytes;
    options.runs = 1;
    options.runMilliseconds = runMs;
    return options;
}

// A loop device's counters: /sys/block/loopN/stat (sectors read and written), /inflight.
struct TDeviceCounters {
    std::int64_t sectorsRead = 0, sectorsWritten = 0;
};
std::string SysBlock(const std::string& device) { return "/sys/block/" + std::filesystem::path(device).filename().string(); }
TDeviceCounters CountersOf(const std::string& device) {
    std::ifstream stat(SysBlock(device) + "/stat");
    std::int64_t field[7] = {};
    for (std::int64_t& value : field) stat >> value;
    return {field[2], field[6]};
}
int ReadsInFlight(const std::string& device) {
    std::ifstream inflight(SysBlock(device) + "/inflight");
    int reads = -1;
    inflight >> reads;
    return reads;
}

// Every cell measured tells figures that are one another's: the rate and the
// IOPS are its bytes and requests over its time, whole requests of its size,
// latencies in order; at queue depth 1 the mean latency is the time per request.
void ExpectFiguresAddUp(const engine::TPerformanceCell& cell) {
    const engine::TGridCell& grid = engine::GridCells[static_cast<std::size_t>(cell.cell)];
    SCOPED_TRACE(std::string(grid.code));
    ASSERT_EQ(cell.state, TCellState::Measured);
    EXPECT_EQ(cell.runsDone, 1);
    ASSERT_GT(cell.operations, 0);
    EXPECT_EQ(cell.bytes, cell.operations * grid.blockBytes);
    const long double seconds = static_cast<long double>(cell.nanoseconds) / 1e9L;
    EXPECT_NEAR(static_cast<double>(cell.bytesPerSecond), static_cast<double>(cell.bytes / seconds), 2.0);
    EXPECT_NEAR(static_cast<double>(cell.iops), static_cast<double>(cell.operations / seconds), 2.0);
    EXPECT_EQ(cell.slowestBytesPerSecond, cell.bytesPerSecond);  // one run: it is its own slowest
    EXPECT_GT(cell.meanLatency, 0);
    EXPECT_LE(cell.meanLatency, cell.nanoseconds);
    EXPECT_GE(cell.p99Latency * 65 / 64 + 1, cell.meanLatency / 100);  // a percentile within its bucket
    if (grid.depth == 1) {
        const double perRequest = static_cast<double>(cell.nanoseconds) / static_cast<double>(cell.operations);
        // Each request's time lies within the run's share of it; the rest is the program's between two requests.
        EXPECT_LE(static_cast<double>(cell.meanLatency), perRequest * 1.01);
        EXPECT_GE(static_cast<double>(cell.meanLatency), perRequest * 0.5);
    }
    EXPECT_EQ(cell.wrongSectors, 0);
}

TEST(PerformanceMeasure, FiguresAddUpAndEveryByteReachedTheDevice) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(160 * MiB) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    const TDeviceCounters before = CountersOf(image.Device());
    Recorder told;
    engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(48 * MiB));

    EXPECT_EQ(test.Run(image.Path()), TOutcome::Passed) << told.Errors();
    const TDeviceCounters after = CountersOf(image.Device());
    EXPECT_TRUE(told.errors.empty()) << told.Errors();
    EXPECT_EQ(told.target.span, 48 * MiB);
    EXPECT_FALSE(told.target.readOnly);
    EXPECT_EQ(told.prepared, 48 * MiB);  // written whole before the first read
    ASSERT_EQ(told.cells.size(), static_cast<std::size_t>(engine::GridCellCount));
    std::int64_t read = 0, written = 48 * MiB;
    for (int cell = 0; cell < engine::GridCellCount; ++cell) {
        EXPECT_EQ(told.cells[static_cast<std::size_t>(cell)].cell, cell);
        ExpectFiguresAddUp(told.cells[static_cast<std::size_t>(cell)]);
        (engine::GridCells[static_cast<std::size_t>(cell)].write ? written : read) +=
            told.cells[static_cast<std::size_t>(cell)].bytes;
    }
    // Past every cache: what the grid says it read and wrote, the device itself read and wrote.
    EXPECT_GE((after.sectorsRead - before.sectorsRead) * 512, read);
    EXPECT_GE((after.sectorsWritten - before.sectorsWritten) * 512, written);
    // The verdict from these figures: the better random depth, the slowest sequential write.
    EXPECT_EQ(told.verdict.randomReadIops, std::max(told.cells[2].iops, told.cells[3].iops));
    EXPECT_EQ(told.verdict.randomWriteIops, std::max(told.cells[6].iops, told.cells[7].iops));
    EXPECT_EQ(told.verdict.sustainedWrite, std::min(told.cells[4].bytesPerSecond, told.cells[5].bytesPerSecond));
    EXPECT_NE(told.verdict.appClass, "unknown");
    EXPECT_FALSE(test.TestFile().empty());
    EXPECT_FALSE(std::filesystem::exists(test.TestFile()));
}

TEST(PerformanceMeasure, TheQueueDepthReachesTheDevice) {
    // Slow enough that requests wait at the device: its in-flight count is the depth kept.
    constexpr std::int64_t Device = 64 * MiB;
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(Device) + "\nslow 0+" + Size(Device) + " 16000000\n");
    ASSERT_TRUE(image.Attach(true)) << image.Why();
    // The test file's open writes to a regular file only, never to a device.
    EXPECT_THROW(platform::TBlockDevice(image.Device(), platform::TDeviceAccess::SharedWrite), platform::Exception);
    std::atomic<int> cell{-1};
    std::atomic<bool> done{false};
    std::map<int, int> most;  // the most reads in flight seen during each cell
    std::thread sampler([&] {
        while (!done) {
            const int now = ReadsInFlight(image.Device());
            const int at = cell.load();
            if (at >= 0 && now > most[at]) most[at] = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    Recorder told;
    told.onRun = [&](const engine::TPerformanceRun& run) { cell = run.cell; };
    engine::TPerformanceOptions options = Quick(0, 1000);
    options.readOnly = true;
    const TOutcome outcome = engine::TPerformanceTest(told, platform::RealSystemServices(), options).Run(image.Device());
    done = true;
    sampler.join();

    EXPECT_EQ(outcome, TOutcome::Passed) << told.Errors();
    ASSERT_EQ(told.cells.size(), 4u);  // the reads only
    EXPECT_EQ(told.target.span, Device);
    ASSERT_EQ(told.notices.size(), 1u);  // the device's own data cannot be checked
    EXPECT_EQ(told.verdict.appClass, "unknown");
    EXPECT_GE(most[0], 8) << "SEQ1M Q8";    // 1 MiB requests may go to the device in pieces
    EXPECT_GE(most[2], 24) << "RND4K Q32";
    EXPECT_LE(most[2], 32) << "RND4K Q32";
    EXPECT_GE(most[3], 1) << "RND4K Q1";
    EXPECT_LE(most[3], 2) << "RND4K Q1";  // one, or a look of the system's at the device meanwhile
    EXPECT_GE(most[1], 1) << "SEQ1M Q1";
}

TEST(PerformanceMeasure, DataReadBackWrongIsFlaggedNotShownAsASpeed) {
    // A fake stick: what is written past 64 MiB vanishes, reads there give zeros.
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(256 * MiB) + "\nlimbo " + Size(64 * MiB) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    Recorder told;
    engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(160 * MiB));

    EXPECT_EQ(test.Run(image.Path()), TOutcome::Failed);
    ASSERT_EQ(told.cells.size(), static_cast<std::size_t>(engine::GridCellCount));
    for (const engine::TPerformanceCell& cell : told.cells) {
        if (engine::GridCells[static_cast<std::size_t>(cell.cell)].write) continue;
        SCOPED_TRACE(std::string(engine::GridCells[static_cast<std::size_t>(cell.cell)].code));
        EXPECT_EQ(cell.state, TCellState::WrongData);
        EXPECT_GT(cell.wrongSectors, 0);
        EXPECT_GE(cell.firstWrongOffset, 0);
    }
    ASSERT_FALSE(told.errors.empty());
    EXPECT_NE(told.errors[0].find("ne contiennent pas ce qui y a été écrit"), std::string::npos) << told.Errors();
    EXPECT_NE(told.errors[0].find("ce chiffre n'est pas une vitesse"), std::string::npos) << told.Errors();
    EXPECT_EQ(told.verdict.appClass, "unknown");
    EXPECT_EQ(told.verdict.sustainedWrite, -1);
    EXPECT_FALSE(std::filesystem::exists(test.TestFile()));
}

TEST(PerformanceMeasure, AWrappingDriveIsCaughtWithTheDataItGaveInstead) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(256 * MiB) + "\nwrap " + Size(96 * MiB) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    Recorder told;
    engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(160 * MiB));

    EXPECT_EQ(test.Run(image.Path()), TOutcome::Failed);
    ASSERT_FALSE(told.errors.empty());
    EXPECT_NE(told.errors[0].find(", qui contient les données de l'octet "), std::string::npos) << told.Errors();
    EXPECT_EQ(told.verdict.appClass, "unknown");
}

TEST(PerformanceMeasure, ADevicePulledOutEndsTheTestWithALineWithoutHanging) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(128 * MiB) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    Recorder told;
    told.onRun = [&](const engine::TPerformanceRun& run) {
        if (run.cell == 2) image.Vanish();  // during the random reads
    };
    engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(48 * MiB));
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(test.Run(image.Path()), TOutcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_FALSE(told.errors.empty());
    EXPECT_NE(told.errors[0].find("RND4K Q32 lecture"), std::string::npos) << told.Errors();
    ASSERT_EQ(told.cells.size(), 3u);
    EXPECT_EQ(told.cells[0].state, TCellState::Measured);
    EXPECT_EQ(told.cells[2].state, TCellState::NotMeasured);
}

// A stop at any moment: in the writing of the file, at a run's start, in a run.
TEST(PerformanceMeasure, AStopAtAnyMomentEndsTheTestAndDeletesItsFile) {
    testsupport::TmpfsMount drive(256 * MiB);
    SKIP_UNLESS_MOUNTED(drive);
    using Clock = std::chrono::steady_clock;
    Clock::time_point runStarted;
    struct Case {
        const char* name;
        std::function<bool(const Recorder&)> when;
        std::size_t measured;  // the cells done before it
        std::size_t told;      // those told: with the one it cut short
    };
    const Case cases[] = {
        {"preparing", [](const Recorder& r) { return r.prepared >= 8 * MiB; }, 0, 0},
        {"a run's start", [](const Recorder& r) { return r.runs >= 1; }, 0, 1},
        {"in the random reads", [&](const Recorder& r) {
             return r.runs >= 3 && Clock::now() - runStarted > std::chrono::milliseconds(100);
         }, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder told;
        told.stopWhen = c.when;
        told.onRun = [&](const engine::TPerformanceRun&) { runStarted = Clock::now(); };
        engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(64 * MiB, 1500));
        EXPECT_EQ(test.Run(drive.Path()), TOutcome::Stopped) << told.Errors();
        ASSERT_NE(told.stoppedAt, Clock::time_point{});
        EXPECT_LT(Clock::now() - told.stoppedAt, std::chrono::milliseconds(1000));  // not the run's 1.5 s
        // The cells done before the stop keep their figures; the one it cut short has none.
        ASSERT_EQ(told.cells.size(), c.told);
        for (std::size_t cell = 0; cell < told.cells.size(); ++cell)
            EXPECT_EQ(told.cells[cell].state, cell < c.measured ? TCellState::Measured : TCellState::NotMeasured);
        EXPECT_TRUE(told.errors.empty()) << told.Errors();
        EXPECT_FALSE(told.file.empty());
        EXPECT_TRUE(std::filesystem::is_empty(drive.Path()));
    }
}

TEST(PerformanceMeasure, ASmallDriveShrinksTheFileAndAFullOneIsNotTested) {
    struct Case {
        std::int64_t drive;
        TOutcome outcome;
        std::int64_t span;  // 0: no file
    };
    const Case cases[] = {
        {120 * MiB, TOutcome::Passed, 56 * MiB},  // 1 GiB asked, 64 MiB left free
        {72 * MiB, TOutcome::NotStarted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        testsupport::TmpfsMount drive(c.drive);
        SKIP_UNLESS_MOUNTED(drive);
        Recorder told;
        engine::TPerformanceTest test(told, platform::RealSystemServices(), Quick(1024 * MiB, 100));
        EXPECT_EQ(test.Run(drive.Path()), c.outcome) << told.Errors();
        EXPECT_EQ(told.target.span, c.span);
        if (c.span > 0) {
            ASSERT_EQ(told.notices.size(), 1u);
            EXPECT_NE(told.notices[0].find("le test se fait sur 56.00 Mo"), std::string::npos) << told.notices[0];
        } else {
            ASSERT_EQ(told.errors.size(), 1u);
            EXPECT_NE(told.errors[0].find("rien n'est mesuré"), std::string::npos) << told.Errors();
            EXPECT_TRUE(told.cells.empty());
        }
        EXPECT_TRUE(std::filesystem::is_empty(drive.Path()));
    }
}

}  // namespace
