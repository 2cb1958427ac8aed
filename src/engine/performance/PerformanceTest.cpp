/*
 * Runs the benchmark on a reserved test file or, read only, on a whole device, and reports each
 * stage to the observer. Run opens the target, Measure fills the file and goes through the grid,
 * MeasureCell repeats one cell and keeps its best run, and TellVerdict draws the classes from the
 * stored cells. The key, the span, the stop flag and the wrong-data flag are shared through
 * members that Run and the openers reset. The file must be filled before it is read, since the
 * reads are checked against the stamps written there.
 */
#include "engine/performance/PerformanceTest.h"

#include <algorithm>
#include <chrono>

#include "engine/EngineTexts.h"
#include "engine/ExceptionText.h"
#include "engine/SectorStamp.h"
#include "engine/performance/ApplicationClass.h"
#include "engine/performance/PerformanceTexts.h"
#include "engine/performance/QueuedRun.h"
#include "engine/speed/SpeedClasses.h"
#include "platform/BlockDevice.h"
#include "platform/FileReservation.h"
#include "platform/PlatformTexts.h"
#include "platform/QueuedIo.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

// The steady clock does not jump when the system time is set, so a difference of two readings is a
// true duration.
std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Works in long double because the product can exceed 64 bits: 10 GB moved times 1e9 is 1e19,
// above the limit of about 9.2e18. A duration of zero or less gives 0 instead of a division by
// zero.
std::int64_t PerSecond(std::int64_t count, std::int64_t nanoseconds) {
    if (nanoseconds <= 0) return 0;
    return static_cast<std::int64_t>(static_cast<long double>(count) * 1e9L / static_cast<long double>(nanoseconds));
}

std::string CellName(const TGridCell& cell) {
    return platform::FormatText(texts::PerformanceCell,
                                {cell.label, cell.write ? texts::PerformanceWrite : texts::PerformanceRead});
}

// The test file deleted if the test ends by an exception; the test deletes it itself otherwise.
class TTestFileRemover {
public:
    explicit TTestFileRemover(const std::string& file) : FFile(file) {}
    ~TTestFileRemover() {
        if (!FDismissed && !FFile.empty()) platform::DeleteFileByName(FFile);
    }
    TTestFileRemover(const TTestFileRemover&) = delete;
    TTestFileRemover& operator=(const TTestFileRemover&) = delete;
    void Dismiss() { FDismissed = true; }

private:
    // A reference, not a copy: the remover is built while the name is still empty and must see the
    // one OpenTestFile sets later. The string has to outlive it.
    const std::string& FFile;
    bool FDismissed = false;
};

}  // namespace

TPerformanceTest::TPerformanceTest(TTestObserver& observer, const platform::SystemServices& services,
                                   TPerformanceOptions options)
    : FObserver(observer), FServices(services), FOptions(options), FClock(SteadyNow) {
    // At least one run of at least 1 ms, so that zero or negative options cannot leave the cells
    // without a run.
    FOptions.runs = std::max(1, FOptions.runs);
    FOptions.runMilliseconds = std::max<std::int64_t>(1, FOptions.runMilliseconds);
}

// A stop, once seen, is remembered until the next Run, so every later caller gets the same answer
// even if the observer's changes.
bool TPerformanceTest::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

TOutcome TPerformanceTest::Run(const std::string& target) {
    FAccessDenied = FWrongData = FStopped = false;
    FTestFile.clear();
    FCells.clear();
    FSequentialWriteRuns.clear();
    // A key of its own for every run: no run can pass on what an earlier one left.
    FKey = TSectorStamp::NewKey();
    FObserver.Notify(TTestStarted{TTestId::Performance, target});
    // Built before the file has a name, so an exception at any later point finds it in place.
    TTestFileRemover remover(FTestFile);
    TOutcome outcome = TOutcome::NotStarted;
    try {
        std::unique_ptr<platform::TBlockDevice> device = FOptions.readOnly ? OpenDevice(target) : OpenTestFile(target);
        // A null device means the opener has already told the observer why; the outcome stays
        // NotStarted.
        if (device) outcome = Measure(*device);
    } catch (const std::exception& error) {
        // Whatever the test did not expect ends it as a failure, and still deletes its file.
        FObserver.Notify(TErrorLine{texts::PerformanceName, ExceptionText(error)});
        // The openers set FSpan once the target is accepted. An exception while it is still 0
        // means nothing started; after that it is a failure.
        outcome = outcome == TOutcome::NotStarted && FCells.empty() && FSpan == 0 ? TOutcome::NotStarted
                                                                                  : TOutcome::Failed;
    }
    // The device went out of scope with the try block, so the test's own handle is closed before
    // the file is deleted. This comes before TTestEnded because a failed deletion can change the
    // outcome.
    outcome = DeleteTestFile(outcome);
    // Only now: if DeleteTestFile throws, the remover still makes its attempt.
    remover.Dismiss();
    FObserver.Notify(TTestEnded{TTestId::Performance, outcome});
    return outcome;
}

std::unique_ptr<platform::TBlockDevice> TPerformanceTest::OpenDevice(const std::string& path) {
    FContext = platform::FormatText(texts::PerformanceDeviceContext, {path});
    // Cleared first, since Run reads 0 as a target not yet accepted.
    FSpan = 0;
    std::unique_ptr<platform::TBlockDevice> device;
    try {
        device = std::make_unique<platform::TBlockDevice>(path);
    } catch (const platform::AccessDeniedError& error) {
        // Kept apart from the other open errors so that a refusal of access can be recognised
        // after the run.
        FAccessDenied = true;
        FObserver.Notify(TErrorLine{FContext, error.Message()});
        return nullptr;
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{FContext, error.Message()});
        return nullptr;
    }
    // Through the system's cache the reads would time memory rather than the device, so a buffered
    // handle is refused.
    if (!device->Unbuffered()) {
        FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceNotDirect, {path})});
        return nullptr;
    }
    const std::int64_t span = DeviceSpan(device->Size());
    if (span == 0) {
        FObserver.Notify(TErrorLine{
            FContext, platform::FormatText(texts::PerformanceDeviceTooSmall, {path, FormatByteSize(device->Size())})});
        return nullptr;
    }
    FSpan = span;
    // Nothing was written by this test, so there are no stamps to compare the reads with; the user
    // is told before the figures come.
    FObserver.Notify(TNoticeLine{FContext, texts::PerformanceReadOnlyUnchecked});
    FObserver.Notify(TPerformanceTarget{path, FSpan, FOptions.testBytes, true, FOptions.runs, FOptions.runMilliseconds});
    return device;
}

std::unique_ptr<platform::TBlockDevice> TPerformanceTest::OpenTestFile(const std::string& driveRoot) {
    FSpan = 0;
    if (driveRoot.empty()) {
        FObserver.Notify(TErrorLine{texts::CreateContext, texts::DriveNotFound});
        return nullptr;
    }
    // Falls back to the given path when DriveOf finds no drive in it.
    const std::string drive = platform::DriveOf(driveRoot).empty() ? driveRoot : platform::DriveOf(driveRoot);
    const std::int64_t free = FServices.FreeSpace(drive);
    const TTestSize size = TestFileSize(FOptions.testBytes, free);
    if (size.bytes == 0) {
        FObserver.Notify(TErrorLine{texts::CreateContext,
                                    platform::FormatText(texts::PerformanceDriveFull,
                                                         {drive, FormatByteSize(std::max<std::int64_t>(free, 0)),
                                                          FormatByteSize(SmallestTestBytes + FreeSpaceKept)})});
        return nullptr;
    }
    try {
        // From here FTestFile is no longer empty, so each later return of nullptr still ends in
        // DeleteTestFile, called by Run.
        FTestFile = MakeTempFileName(IncludeTrailingSeparator(driveRoot), texts::PerformanceTempFilePrefix);
    } catch (const std::exception& error) {
        FObserver.Notify(TErrorLine{texts::CreateContext, ExceptionText(error)});
        return nullptr;
    }
    FContext = platform::FormatText(texts::PerformanceFileContext, {FTestFile});
    FObserver.Notify(TTempFileNamed{FTestFile});
    if (size.shrunk) {
        FObserver.Notify(TNoticeLine{FContext, platform::FormatText(texts::PerformanceShrunk,
                                                                    {drive, FormatByteSize(FOptions.testBytes),
                                                                     FormatByteSize(size.bytes)})});
    }
    std::unique_ptr<platform::TBlockDevice> file;
    try {
        // Reserving comes before opening and measuring, so a drive that cannot give the space
        // fails here and not in the middle of a run.
        platform::ReserveFileSpace(FTestFile, size.bytes);
        file = std::make_unique<platform::TBlockDevice>(FTestFile, platform::TDeviceAccess::SharedWrite);
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{FContext, error.Message()});
        return nullptr;
    }
    if (!file->Unbuffered()) {
        FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceNotDirect, {drive})});
        return nullptr;
    }
    // Set after the last check, for the same reason as in OpenDevice: a non-zero span tells Run
    // that the test had begun.
    FSpan = size.bytes;
    FObserver.Notify(TPerformanceTarget{FTestFile, FSpan, FOptions.testBytes, false, FOptions.runs,
                                        FOptions.runMilliseconds});
    return file;
}

// Returns the outcome by precedence: an I/O failure first, then wrong data, then a stop, then
// success. The verdict is told in each of these cases, from whatever cells were done.
TOutcome TPerformanceTest::Measure(platform::TBlockDevice& device) {
    try {
        // A system without the queue (io_uring disabled, a container's filter): nothing is measured.
        platform::TIoQueue probe(device, 1, MiB);
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{FContext, error.Message()});
        return TOutcome::NotStarted;
    }
    bool went = true;
    // On a whole device this step must be skipped: it writes over the entire span.
    if (!FOptions.readOnly) went = Prepare(device);
    if (went && !StopNow()) {
        FObserver.Notify(TStepChanged{TStep::Measuring});
        for (int cell = 0; cell < GridCellCount && went && !StopNow(); ++cell) {
            // A read-only test thus goes through the four read cells and reports nothing for the
            // write cells.
            if (FOptions.readOnly && GridCells[static_cast<std::size_t>(cell)].write) continue;
            went = MeasureCell(device, cell);
        }
    }
    TellVerdict();
    if (!went) return TOutcome::Failed;
    if (StopNow()) return FWrongData ? TOutcome::Failed : TOutcome::Stopped;
    return FWrongData ? TOutcome::Failed : TOutcome::Passed;
}

// Writes the whole span once with stamped blocks, so that the read cells fetch real data that can
// be checked. The run is bounded by a number of requests, not by time: a span of 1 GiB takes 1,024
// requests of 1 MiB.
bool TPerformanceTest::Prepare(platform::TBlockDevice& device) {
    FObserver.Notify(TStepChanged{TStep::PreparingTestFile});
    const TSectorStamp stamp(FKey);
    platform::TIoQueue queue(device, 2 * 8, MiB);
    TOffsets offsets(true, MiB, FSpan, FKey);
    TRunPlan plan;
    plan.write = true;
    plan.depth = 8;
    plan.blockBytes = MiB;
    plan.requests = FSpan / MiB;
    plan.stamp = &stamp;
    // Unlike the hooks of the measured cells, these report progress, as this step has a known end.
    TRunHooks hooks{FClock, [this] { return StopNow(); },
                    [this](std::int64_t bytes) { FObserver.Notify(TBlockDone{TStep::PreparingTestFile, bytes, FSpan, 0}); }};
    const TRunResult run = RunQueued(queue, plan, offsets, hooks);
    if (!RunWent(run, texts::PerformancePreparing)) return false;
    // A stop is not an error. Measure asks StopNow next, gets the remembered flag and starts no
    // cell.
    if (run.end == TRunEnd::Stopped) return true;
    try {
        // Pushes the data out before the first timed read, so that leftover writing does not weigh
        // on it; a failure here also shows that the file cannot be relied on.
        device.Flush();
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{FContext, error.Message()});
        return false;
    }
    return true;
}

// Tells whether the test may go on after a run, and reports the reason when it may not. `what`
// names the step or cell in the message. A stopped run counts as gone well, so callers must check
// for the stop themselves.
bool TPerformanceTest::RunWent(const TRunResult& run, std::string_view what) {
    const std::string name(what);
    switch (run.end) {
        case TRunEnd::Done:
        case TRunEnd::Stopped: return true;
        case TRunEnd::DeviceGone:
            FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceDeviceGone, {name})});
            return false;
        case TRunEnd::NoAnswer:
            FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceNoAnswer, {"20", name})});
            return false;
        case TRunEnd::Failed: {
            // A shortBytes of 0 or more marks a transfer that ended early, reported with its byte
            // count; a negative one means the system gave an error code instead.
            const std::string reason =
                run.shortBytes >= 0
                    ? platform::FormatText(texts::PerformanceShortTransfer, {std::to_string(run.shortBytes)})
                    : platform::SystemErrorText(run.error);
            FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceIoError,
                                                                       {name, reason, std::to_string(run.errorOffset)})});
            return false;
        }
    }
    return false;
}

// Runs one cell up to FOptions.runs times, then stores and reports its best complete run. Returns
// false only when a run failed; wrong data is recorded in FWrongData and does not end the test.
bool TPerformanceTest::MeasureCell(platform::TBlockDevice& device, int cellIndex) {
    const TGridCell& cell = GridCells[static_cast<std::size_t>(cellIndex)];
    const TSectorStamp stamp(FKey);
    platform::TIoQueue queue(device, 2 * cell.depth, cell.blockBytes);
    // The index plus one makes each seed differ from the other cells' and from the plain key used
    // by Prepare: cell 0 gets FKey ^ 1.
    TOffsets offsets(cell.sequential, cell.blockBytes, FSpan, FKey ^ static_cast<std::uint64_t>(cellIndex + 1));
    TRunPlan plan;
    plan.write = cell.write;
    plan.depth = cell.depth;
    plan.blockBytes = cell.blockBytes;
    // Bounded by time here, with no request count: 5,000 ms become 5,000,000,000 ns.
    plan.nanoseconds = FOptions.runMilliseconds * 1'000'000;
    plan.stamp = &stamp;
    // Checking makes sense only in a file this test has stamped itself.
    plan.checkReads = !FOptions.readOnly;
    const TRunHooks hooks{FClock, [this] { return StopNow(); }, {}};
    const std::string name = CellName(cell);

    TPerformanceCell told;
    told.cell = cellIndex;
    // -1 marks that no run has counted yet, because 0 is a possible rate.
    told.slowestBytesPerSecond = -1;
    bool went = true;
    for (int run = 1; run <= FOptions.runs && went && !StopNow(); ++run) {
        FObserver.Notify(TPerformanceRun{cellIndex, run});
        const TRunResult result = RunQueued(queue, plan, offsets, hooks);
        went = RunWent(result, name);
        // Added before the check on how the run ended, so wrong sectors found in a stopped or
        // failed run still condemn the cell.
        told.wrongSectors += result.wrongSectors;
        // One error line a cell: later wrong runs add to the total but do not repeat the message.
        if (result.wrongSectors > 0 && told.firstWrongOffset < 0) {
            told.firstWrongOffset = result.firstWrongOffset;
            const std::string held = result.firstWrongHolds >= 0
                                         ? platform::FormatText(texts::PerformanceWrapped,
                                                                {std::to_string(result.firstWrongHolds)})
                                         : std::string();
            FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::PerformanceWrongData,
                                                                       {name, std::to_string(result.wrongSectors),
                                                                        std::to_string(result.firstWrongOffset), held})});
        }
        // A run cut short by a stop or a failure is no measure.
        if (result.end != TRunEnd::Done || result.operations == 0) continue;
        // Reached by complete runs with at least one request, so runsDone can be lower than the
        // number of runs announced.
        ++told.runsDone;
        const std::int64_t rate = PerSecond(result.bytes, result.nanoseconds);
        // Every complete run is kept, not just the best, because the sustained figure is the
        // slowest of them.
        if (cell.sequential && cell.write) FSequentialWriteRuns.push_back(rate);
        told.slowestBytesPerSecond = told.slowestBytesPerSecond < 0 ? rate : std::min(told.slowestBytesPerSecond, rate);
        // The first complete run is always taken, even at a rate of 0; a later one must be
        // strictly faster. With 90, 100 and 100 MB/s the second run is the one reported.
        if (told.runsDone > 1 && rate <= told.bytesPerSecond) continue;
        told.bytes = result.bytes;
        told.operations = result.operations;
        told.nanoseconds = result.nanoseconds;
        told.bytesPerSecond = rate;
        told.iops = PerSecond(result.operations, result.nanoseconds);
        told.meanLatency = result.latencies.Mean();
        told.p99Latency = result.latencies.Percentile(99);
    }
    // The internal -1 must not reach the observer as a speed.
    if (told.slowestBytesPerSecond < 0) told.slowestBytesPerSecond = 0;
    // Wrong data outranks everything: a cell with four good runs and one wrong sector is still
    // WrongData.
    told.state = told.wrongSectors > 0 ? TCellState::WrongData
                 : told.runsDone > 0   ? TCellState::Measured
                                       : TCellState::NotMeasured;
    if (told.wrongSectors > 0) FWrongData = true;
    FCells.push_back(told);
    FObserver.Notify(TPerformanceCell{told});
    return went;
}

// Draws the verdict from FCells and FSequentialWriteRuns. Figures that could not be established
// stay at -1, which ApplicationClassOf turns into Unknown.
void TPerformanceTest::TellVerdict() {
    TApplicationFigures figures;
    bool sequentialWriteTrusted = !FSequentialWriteRuns.empty();
    for (const TPerformanceCell& cell : FCells) {
        const TGridCell& grid = GridCells[static_cast<std::size_t>(cell.cell)];
        // One sequential write cell without a good result voids the sustained figure, even if the
        // other was measured: the slowest run might have been in the missing one.
        if (grid.sequential && grid.write && cell.state != TCellState::Measured) sequentialWriteTrusted = false;
        if (grid.sequential || cell.state != TCellState::Measured) continue;
        // Queue depths 32 and 1 compete for the same figure; the start value of -1 loses to any
        // measured one.
        std::int64_t& best = grid.write ? figures.randomWriteIops : figures.randomReadIops;
        best = std::max(best, cell.iops);
    }
    // Figures from a drive that gave back wrong data say nothing of its speed.
    if (FWrongData) figures = {};
    // The minimum over the runs of both sequential write cells: 24, 21 and 22 MB/s give 21.
    if (sequentialWriteTrusted && !FWrongData)
        figures.sustainedWriteBytesPerSecond = *std::min_element(FSequentialWriteRuns.begin(), FSequentialWriteRuns.end());
    TPerformanceVerdict verdict;
    verdict.sustainedWrite = figures.sustainedWriteBytesPerSecond;
    verdict.randomReadIops = figures.randomReadIops;
    verdict.randomWriteIops = figures.randomWriteIops;
    verdict.appClass = std::string(ApplicationClassCode(ApplicationClassOf(figures)));
    verdict.speedClassLine = verdict.sustainedWrite >= 0 ? SustainedWriteText(verdict.sustainedWrite)
                                                         : std::string(texts::SustainedWriteUnknown);
    verdict.appClassLine = platform::FormatText(texts::ApplicationClassLine, {ApplicationClassText(figures)});
    FObserver.Notify(TPerformanceVerdict{verdict});
}

// Deletes the test file and returns the outcome, changed if need be. The name is empty for a
// read-only test, or when no name was made, and then there is nothing to do.
TOutcome TPerformanceTest::DeleteTestFile(TOutcome outcome) {
    if (FTestFile.empty()) return outcome;
    const std::string reason = platform::DeleteFileGivingReason(FTestFile);
    if (reason.empty()) return outcome;
    FObserver.Notify(TErrorLine{texts::DeleteContext,
                                platform::FormatText(texts::DeleteError, {platform::ExpandFileName(FTestFile), reason})});
    // A file left behind turns a success into a failure; Stopped, Failed and NotStarted already
    // say more and are kept.
    return outcome == TOutcome::Passed ? TOutcome::Failed : outcome;
}

}  // namespace engine
