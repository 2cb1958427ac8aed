/*
 * Turns the calls made during a test into output: lines of text or JSON objects, all through
 * WriteLine, and on a terminal one progress line redrawn on standard error. TestStarted resets the
 * state, the calls that follow update counters and pass through ShowProgress, which decides
 * whether an update is due, and TestEnded picks the summary for the test. The benchmark's and the
 * probe's methods work on the same fields. Once the output refuses a line, FOutputClosed stays
 * set: later lines are dropped and StopRequested answers true.
 */
#include "cli/ConsoleReport.h"

#include <cstdio>

#include "cli/CommandLineTexts.h"
#include "cli/JsonLine.h"
#include "engine/speed/SpeedSeries.h"
#include "engine/SummaryLine.h"
#include "engine/EngineTexts.h"
#include "engine/EventSchema.h"
#include "platform/EventOutput.h"
#include "platform/PlatformTexts.h"
#include "platform/StopSignals.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"
#include "utils/TimeLeft.h"
#include "utils/VisibleText.h"

namespace cli {

using engine::events::Code;
namespace field = engine::events::field;
namespace name = engine::events::name;

namespace {

constexpr std::int64_t TerminalRefreshMs = 250;  // the progress line, refreshed in place
constexpr std::int64_t JsonProgressMs = 1000;    // progress objects: one a second at most

// The total can be 0, or smaller than what is done, while files are still being counted. So 0 of 0
// gives "0", 5 of 0 gives "100", and 150 of 120 is held at 100. The division rounds down: 999 of
// 1,000 is still 99.
std::string Percent(std::int64_t done, std::int64_t total) {
    if (total <= 0) return done > 0 ? "100" : "0";
    return std::to_string(std::min<std::int64_t>(100, done * 100 / total));
}

// The rate is 0 while no full millisecond has passed, which avoids a division by zero; 3,000,000
// bytes in 1,500 ms give 2,000,000 bytes a second.
std::string Rate(std::int64_t bytes, std::int64_t milliseconds) {
    return FormatByteSize(milliseconds > 0 ? bytes * 1000 / milliseconds : 0);
}

// " — reste environ 2 min" (or "au moins" while the total may still grow), the
// window's estimate; empty while there is nothing to go on.
std::string TimeLeftText(std::int64_t elapsedMs, std::int64_t done, std::int64_t total, bool totalFinal = true) {
    // The estimate takes what remains, not the total: 30 done of 120 passes 30 and 90.
    const std::string left = FormatTimeLeft(EstimateTimeLeft(done, total - done, elapsedMs, totalFinal));
    return left.empty() ? left : platform::FormatText(texts::cli::TimeLeft, {left});
}

// The steady clock does not jump when the system's time is set. Its value only means something as
// a difference, which suits the pacing of regions.
std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The signals and a given output are borrowed and must outlive this object: StopRequested reads
// the first, and the destructor still uses the second.
TConsoleReport::TConsoleReport(TReportOptions options, const platform::StopSignals* signals,
                               platform::TEventOutput* output)
    : FOptions(options), FSignals(signals), FOutput(output) {
    // Without a destination the report owns one on standard output. FOutput points to the one in
    // use either way, so the other methods need not tell them apart.
    if (FOutput == nullptr) {
        FStandardOutput = std::make_unique<platform::TEventOutput>(platform::TStandardOutput{});
        FOutput = FStandardOutput.get();
    }
    FOutput->WakeOnStop(signals);
}

// The progress line goes first, so that it does not stay on the terminal. Draining has to happen
// here, while FStandardOutput still exists: the members are destroyed after this body.
TConsoleReport::~TConsoleReport() {
    ClearProgress();
    DrainHeldBack();
}

// Two things stop a test: an output that no longer takes lines, and a caught signal. Without a
// signals object only the first counts.
bool TConsoleReport::StopRequested() const {
    return FOutputClosed || (FSignals != nullptr && FSignals->CaughtSignal() != 0);
}

// Taken from FTest, so that field must be set before an event is written.
std::string_view TConsoleReport::TestName() const { return Code(FTest); }

std::int64_t TConsoleReport::MillisecondsSince(Clock::time_point start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The text must bring its own line end: callers with plain text add one, and TJsonLine's Text()
// already ends with one.
void TConsoleReport::WriteLine(const std::string& text) {
    // Done before the test for a closed output, so the progress line is erased even when nothing
    // more can be written. Otherwise the new text would start at the end of that line on a shared
    // terminal; the next ShowProgress draws it again.
    ClearProgress();
    if (FOutputClosed) return;
    // Each line as it happens, also into a pipe or a file. A reader that went
    // away (`| head`, `| true`) or stalled never comes back: the test stops as
    // on a stop request. Standard output lets another failure, such as the
    // disk under an output file being full, pass: the test goes on. The lines'
    // own destination (--sortie) exists only for them: a line lost there is a
    // reader lost.
    FOutputClosed = !FOutput->Write(text);
}

// A failure here counts as in WriteLine and makes StopRequested answer true. A closed output is
// not tried again.
void TConsoleReport::DrainHeldBack() {
    if (!FOutputClosed) FOutputClosed = !FOutput->Drain();
}

void TConsoleReport::TestStarted(engine::TTestId test, const std::string& folderOrDrive) {
    FTest = test;
    ++FTestsStarted;
    // A first step chosen from the test, so that progress has a step to go by before StepChanged
    // or BlockDone is called. The benchmark also gets InitialisingBuffer, for which its progress
    // text is empty.
    FStep = test == engine::TTestId::FileAnalysis ? engine::TStep::ReadingFile
            : test == engine::TTestId::Surface    ? engine::TStep::ScanningSurface
                                                  : engine::TStep::InitialisingBuffer;
    // One instant for all three. As FLastProgress starts at now, the first paced update waits a
    // full delay: 250 ms on a terminal, 1,000 ms with JSON.
    FTestStart = FStepStart = FLastProgress = Clock::now();
    FSurface.Clear();
    // A new pacer, so that no region held back from an earlier scan turns up in this one.
    FRegionPacer = engine::TRegionPacer();
    FScanned = 0;
    FProbeFinished = false;
    FPlacesRead = 0;
    FProbePhaseKnown = false;
    FProbeRound = 0;
    FFirstRoundPlaces = FRoundPlacesRead = 0;
    FPerformanceRun = {};
    FPerformanceRuns = FCellsPlanned = FCellsDone = FCellsMeasured = 0;
    // The scan and the probe tell their start once the device is open, with its sizes.
    if (test == engine::TTestId::Surface || test == engine::TTestId::Capacity) return;
    FStepDone = FStepTotal = FTotalRead = FMoved = FWritten = FReadBack = 0;
    // Here -1 means that no interval was measured, as 0 would be a speed. SpeedInterval and the
    // summary's null fields rely on it.
    FSlowestWrite = FSlowestRead = -1;
    FFilesTried = FFilesCounted = 0;
    FCountFinal = false;
    if (FOptions.json) WriteLine(TJsonLine().Add(field::Event, name::TestStarted).Add(field::Test, TestName()).Add(field::Path, folderOrDrive).Text());
}

void TConsoleReport::FileDone(const engine::TFileDone& file) {
    FTotalRead = file.totalRead;
    // Replaces the running figure that BlockDone makes during a file. With 500 bytes from earlier
    // files and 200 into this one, FMoved was 700; once the file ends with a total of 800, it is
    // 800.
    FMoved = FTotalRead;
    FFilesTried = file.filesTried;
    FFilesCounted = file.filesCounted;
    // While the count is not final, the time left is given as a minimum, because the total may
    // still grow.
    FCountFinal = file.countFinished;
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::File)
                      .Add(field::Test, TestName())
                      .Add(field::Path, file.path)
                      .Add(field::ReadToEnd, file.readToEnd)
                      .Add(field::BytesRead, FTotalRead)
                      .Add(field::FilesTried, static_cast<std::int64_t>(file.filesTried))
                      .Add(field::FilesCounted, static_cast<std::int64_t>(file.filesCounted))
                      .Text());
    }
    ShowProgress(false);
}

// Only the JSON tells the name; in text mode this call writes nothing.
void TConsoleReport::TempFileNamed(const std::string& fileName) {
    if (FOptions.json) WriteLine(TJsonLine().Add(field::Event, name::TempFile).Add(field::Test, TestName()).Add(field::Path, fileName).Text());
}

// The free space at the start serves as the total until BlockDone brings one.
void TConsoleReport::FillStarted(std::int64_t startingFree) { FStepTotal = startingFree; }

void TConsoleReport::FillStoppedEarly(const engine::TEarlyStop& stop) {
    // Its line is already out; the JSON also says it as an event of its own.
    if (!FOptions.json) return;
    WriteLine(TJsonLine()
                  .Add(field::Event, name::EarlyStop)
                  .Add(field::Test, TestName())
                  .Add(field::Offset, stop.offset)
                  .Add(field::Reason, Code(stop.reason))
                  .Add(field::BytesWritten, stop.written)
                  .Text());
}

void TConsoleReport::StepChanged(engine::TStep step) {
    FStep = step;
    // The start and the bytes done are reset together, because the rate divides one by the other:
    // the old start would spread the new step's bytes over the time of the step before.
    FStepStart = Clock::now();
    FStepDone = 0;
    // The scan has one step: its events tell it already.
    if (FOptions.json && step != engine::TStep::ScanningSurface)
        WriteLine(TJsonLine().Add(field::Event, name::Step).Add(field::Test, TestName()).Add(field::Step, Code(step)).Text());
}

// Also sets the step, so the progress follows the blocks even without a StepChanged before them.
// The block's count is a running one for its step, which is why the values below replace the old
// ones and are not added to them.
void TConsoleReport::BlockDone(const engine::TBlockDone& block) {
    FStep = block.step;
    FStepDone = block.done;
    FStepTotal = block.total;
    switch (block.step) {
        // The block's total covers the files before this one, so the part of the current file
        // already read is added to it.
        case engine::TStep::ReadingFile: FMoved = block.totalRead + block.done; break;
        case engine::TStep::CreatingTempFile: FWritten = block.done; break;
        case engine::TStep::TestingTempFile:
        case engine::TStep::VerifyingTempFile: FReadBack = block.done; break;
        case engine::TStep::PreparingTestFile: FWritten = block.done; break;
        // These steps feed no byte counter of the summary; the scan's position comes from
        // SurfaceRegion.
        case engine::TStep::ScanningSurface:
        case engine::TStep::Measuring:
        case engine::TStep::InitialisingBuffer: break;
    }
    ShowProgress(false);
}

void TConsoleReport::SpeedInterval(const engine::TSpeedInterval& interval) {
    const std::int64_t speed = engine::BytesPerSecond(interval);
    // Only the fill counts as writing; an interval of another step goes to the slowest read.
    std::int64_t& slowest = interval.step == engine::TStep::CreatingTempFile ? FSlowestWrite : FSlowestRead;
    // A negative value means none yet, so the first speed is taken as it is: 80, 50, then 65 leave
    // 80, 50 and 50.
    slowest = slowest < 0 ? speed : std::min(slowest, speed);
    if (!FOptions.json) return;
    // AddSeconds takes milliseconds, hence the division: 2,500,000,000 ns go in as 2,500.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Speed)
                  .Add(field::Test, TestName())
                  .Add(field::Step, Code(interval.step))
                  .Add(field::From, interval.from)
                  .Add(field::To, interval.to)
                  .AddSeconds(field::Seconds, interval.nanoseconds / 1'000'000)
                  .Add(field::BytesPerSecond, speed)
                  .Text());
}

void TConsoleReport::ErrorLine(std::string_view context, std::string_view message) {
    // Keeps the message without its context and with its exact bytes, not the escaped form that is
    // shown. A notice leaves it as it is.
    FLastErrorMessage = std::string(message);
    WriteTextLine(name::Error, texts::ErrorLine, context, message);
}

void TConsoleReport::NoticeLine(std::string_view context, std::string_view message) {
    WriteTextLine(name::Notice, texts::NoticeLine, context, message);
}

void TConsoleReport::WriteTextLine(std::string_view event, std::string_view format, std::string_view context,
                                   std::string_view message) {
    // As the window shows it: a file name's control characters escaped, so that
    // it can neither forge a line nor drive the terminal. The JSON's context and
    // message keep the exact bytes.
    const std::string line = VisibleText(platform::FormatText(format, {context, message}));
    if (!FOptions.json) {
        WriteLine(line + "\n");
        return;
    }
    WriteLine(TJsonLine()
                  .Add(field::Event, event)
                  .Add(field::Test, TestName())
                  .Add(field::Line, line)
                  .Add(field::Context, context)
                  .Add(field::Message, message)
                  .Text());
}

void TConsoleReport::TestEnded(engine::TTestId test, engine::TOutcome outcome) {
    // Set again before a summary is written, since TestName reads it.
    FTest = test;
    // Measured once, so that the text and the JSON of a summary tell the same duration.
    const std::int64_t ms = MillisecondsSince(FTestStart);
    if (test == engine::TTestId::Surface) {
        WriteSurfaceSummary(outcome, ms);
    } else if (test == engine::TTestId::Capacity) {
        WriteProbeSummary(outcome, ms);
    } else if (test == engine::TTestId::Performance) {
        WritePerformanceSummary(outcome, ms);
    } else if (test == engine::TTestId::Health) {
        WriteHealthSummary(outcome, ms);
    } else {
        WriteFileTestSummary(outcome, ms);
    }
    // The summary is the test's last line: what a stop held back has its last chance now.
    DrainHeldBack();
}

void TConsoleReport::WriteFileTestSummary(engine::TOutcome outcome, std::int64_t ms) {
    const engine::TTestId test = FTest;
    const bool analysis = test == engine::TTestId::FileAnalysis;
    // The JSON's rate covers the bytes moved both ways: 4,000,000 written and 4,000,000 read back
    // in 2,000 ms give 4,000,000 bytes a second. The analysis only reads.
    const std::int64_t moved = analysis ? FTotalRead : FWritten + FReadBack;
    // The analysis passes 0 bytes written and -1 for the slowest write, the mark for "none
    // measured".
    const std::string summary = engine::SummaryLine(
        test, outcome,
        {FFilesTried, analysis ? FTotalRead : FReadBack, analysis ? 0 : FWritten, ms, analysis ? -1 : FSlowestWrite});
    if (!FOptions.json) {
        WriteLine(summary + "\n");
        return;
    }
    TJsonLine line;
    line.Add(field::Event, name::Summary)
        .Add(field::Test, TestName())
        .Add(field::Result, Code(outcome))
        .Add(field::Files, static_cast<std::int64_t>(analysis ? FFilesTried : 0))
        .Add(field::BytesRead, analysis ? FTotalRead : FReadBack)
        .Add(field::BytesWritten, analysis ? std::int64_t{0} : FWritten)
        .AddSeconds(field::Seconds, ms)
        .Add(field::BytesPerSecond, ms > 0 ? moved * 1000 / ms : std::int64_t{0});
    // The slowest interval of the fill and of the read-back; null when none was measured.
    if (!analysis)
        line.AddOrNull(field::MinWriteBytesPerSecond, FSlowestWrite)
            .AddOrNull(field::MinReadBytesPerSecond, FSlowestRead);
    WriteLine(line.Add(field::Text, summary).Text());
}

void TConsoleReport::SurfaceOpened(const engine::TSurfaceFacts& facts) {
    // The device's size is the scan's total, needed by the progress in both modes; the JSON's
    // start event waits for this call because TestStarted writes none for a scan.
    FStepTotal = facts.size;
    if (!FOptions.json) return;
    WriteLine(TJsonLine()
                  .Add(field::Event, name::TestStarted)
                  .Add(field::Test, TestName())
                  .Add(field::Path, facts.path)
                  .Add(field::Size, facts.size)
                  .Add(field::LogicalSector, facts.logicalSector)
                  .Add(field::PhysicalSector, facts.physicalSector)
                  .Text());
}

void TConsoleReport::SurfaceRegion(const engine::TSurfaceRegion& region) {
    // FSurface gets each region in both modes, as the summary's byte counts and slow regions come
    // from it, not from the events written.
    FSurface.Add(region);
    // The end of the latest region, not a sum of lengths: a region at 1,000,000 with 65,536 bytes
    // gives 1,065,536. It tells how far the scan is as long as the regions come in ascending
    // order.
    FScanned = region.offset + region.length;
    if (FOptions.json) {
        // The pacer takes each region but does not always give one back; what it still holds is
        // written by WriteSurfaceSummary.
        if (const auto out = FRegionPacer.Add(region, SteadyNanoseconds())) WriteRegion(*out);
    }
    ShowProgress(false);
}

void TConsoleReport::WriteRegion(const engine::TSurfaceRegion& region) {
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Region)
                  .Add(field::Test, TestName())
                  .Add(field::Offset, region.offset)
                  .Add(field::Length, region.length)
                  .AddSeconds(field::Seconds, region.nanoseconds / 1'000'000)
                  .Add(field::State, Code(region.state))
                  .Text());
}

void TConsoleReport::WriteSurfaceSummary(engine::TOutcome outcome, std::int64_t milliseconds) {
    const std::string summary = engine::SurfaceSummaryLine(
        outcome, {FSurface.BytesRead(), FSurface.UnreadableBytes(), FSurface.NotReadBytes(), milliseconds});
    if (!FOptions.json) {
        WriteLine(summary + "\n");
        return;
    }
    // The regions still held go out before the summary, which has to remain the test's last event.
    for (const engine::TSurfaceRegion& region : FRegionPacer.Flush()) WriteRegion(region);
    std::string slow = "[";
    for (const engine::TSurfaceRegion& region : FSurface.SlowRegions()) {
        // A size of 1 is the opening bracket alone, so the comma comes before each object but the
        // first.
        if (slow.size() > 1) slow += ",";
        std::string object = TJsonLine()
                                 .Add(field::Offset, region.offset)
                                 .Add(field::Length, region.length)
                                 .Add(field::State, Code(region.state))
                                 .Text();
        // The line end would otherwise cut the summary in two, and each event must stay on one
        // line.
        slow += object.substr(0, object.size() - 1);  // without its new line
    }
    slow += "]";
    // The list is already JSON and goes in raw, as Add would make a string of it.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Summary)
                  .Add(field::Test, TestName())
                  .Add(field::Result, Code(outcome))
                  .Add(field::BytesRead, FSurface.BytesRead())
                  .Add(field::UnreadableBytes, FSurface.UnreadableBytes())
                  .Add(field::NotReadBytes, FSurface.NotReadBytes())
                  .AddRaw(field::SlowRegions, slow)
                  .AddSeconds(field::Seconds, milliseconds)
                  .Add(field::BytesPerSecond, milliseconds > 0 ? FSurface.BytesRead() * 1000 / milliseconds : std::int64_t{0})
                  .Add(field::Text, summary)
                  .Text());
}

// The probe and the benchmark have their own texts. For the other tests the step chooses the
// format, with rates counted from the step's start, except that the analysis counts from the
// test's start.
std::string TConsoleReport::ProgressText() const {
    if (FTest == engine::TTestId::Capacity) return ProbeProgressText();
    if (FTest == engine::TTestId::Performance) return PerformanceProgressText();
    const std::int64_t stepMs = MillisecondsSince(FStepStart);
    switch (FStep) {
        case engine::TStep::ReadingFile: {
            const std::int64_t testMs = MillisecondsSince(FTestStart);
            // The percentage and the time left go by files, because no total of bytes is kept for
            // the analysis; the size and the rate go by bytes.
            return platform::FormatText(
                texts::cli::AnalysisProgress,
                {Percent(FFilesTried, FFilesCounted), std::to_string(FFilesTried), std::to_string(FFilesCounted),
                 FormatByteSize(FMoved), Rate(FMoved, testMs), TimeLeftText(testMs, FFilesTried, FFilesCounted, FCountFinal)});
        }
        case engine::TStep::InitialisingBuffer:
        case engine::TStep::CreatingTempFile:
            return platform::FormatText(texts::cli::FillProgress,
                                        {Percent(FStepDone, FStepTotal), FormatByteSize(FStepDone),
                                         Rate(FStepDone, stepMs), TimeLeftText(stepMs, FStepDone, FStepTotal)});
        case engine::TStep::TestingTempFile:
        case engine::TStep::VerifyingTempFile:
            return platform::FormatText(FStep == engine::TStep::VerifyingTempFile ? texts::cli::VerifyProgress
                                                                                  : texts::cli::ReadBackProgress,
                                        {Percent(FStepDone, FStepTotal), FormatByteSize(FStepDone),
                                         Rate(FStepDone, stepMs), TimeLeftText(stepMs, FStepDone, FStepTotal)});
        case engine::TStep::PreparingTestFile:
        case engine::TStep::Measuring: break;  // the benchmark's own, PerformanceProgressText
        case engine::TStep::ScanningSurface:
            // The percentage and the time left follow the position reached, FScanned, while the
            // rate uses the bytes that BlockDone reported.
            return platform::FormatText(texts::cli::SurfaceProgress,
                                        {Percent(FScanned, FStepTotal), FormatByteSize(FScanned),
                                         FormatByteSize(FStepTotal), Rate(FStepDone, stepMs),
                                         TimeLeftText(stepMs, FScanned, FStepTotal)});
    }
    return {};
}

// Called after nearly any change, so it limits the output itself; `now` skips the delay but not
// the other conditions.
void TConsoleReport::ShowProgress(bool now) {
    if (!FOptions.progress && !FOptions.json) return;
    const std::int64_t sinceLast = MillisecondsSince(FLastProgress);
    // At 400 ms after the last update, a terminal is redrawn but the JSON stays silent.
    if (!now && sinceLast < (FOptions.json ? JsonProgressMs : TerminalRefreshMs)) return;
    // The probe's JSON events tell each of its steps and places already.
    if (FOptions.json && FTest == engine::TTestId::Capacity) return;
    if (FOptions.json && FTest == engine::TTestId::Performance) {
        // The delay starts again even if the benchmark's step then writes no event.
        FLastProgress = Clock::now();
        WritePerformanceProgress();
        return;
    }
    FLastProgress = Clock::now();
    if (FOptions.json && FTest == engine::TTestId::Surface) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::Progress)
                      .Add(field::Test, TestName())
                      .Add(field::Step, Code(FStep))
                      .Add(field::Done, FScanned)
                      .Add(field::Total, FStepTotal)
                      .AddSeconds(field::Seconds, MillisecondsSince(FTestStart))
                      .Text());
        return;
    }
    if (FOptions.json) {
        // For the analysis, done is in bytes and the total is -1, as its size in bytes is not
        // known; the two file counts tell how far it is.
        WriteLine(TJsonLine()
                      .Add(field::Event, name::Progress)
                      .Add(field::Test, TestName())
                      .Add(field::Step, Code(FStep))
                      .Add(field::Done, FStep == engine::TStep::ReadingFile ? FMoved : FStepDone)
                      .Add(field::Total, FStep == engine::TStep::ReadingFile ? std::int64_t{-1} : FStepTotal)
                      .Add(field::FilesTried, static_cast<std::int64_t>(FFilesTried))
                      .Add(field::FilesCounted, static_cast<std::int64_t>(FFilesCounted))
                      .AddSeconds(field::Seconds, MillisecondsSince(FTestStart))
                      .Text());
        return;
    }
    // Back to the line's start, the text, then the rest of the old line erased.
    std::fputs(("\r" + ProgressText() + "\033[K").c_str(), stderr);
    std::fflush(stderr);
    // Tells ClearProgress that there is a line to erase. The JSON paths return before this point,
    // so they never set it.
    FProgressShown = true;
}

void TConsoleReport::ClearProgress() {
    // Without this test each WriteLine would send an escape sequence to standard error, even with
    // no progress line shown or with JSON.
    if (!FProgressShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    FProgressShown = false;
}

}  // namespace cli
