#pragma once
// The command line's observer of a test: error lines on standard output as
// they happen, a summary line per test, and, on a terminal, one progress line
// on standard error refreshed in place; or, with --json, one JSON object per
// line for each of these. The lines go out through an event output, whose
// reader can neither hold the test nor keep it from taking a stop.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/surface/RegionPacer.h"
#include "engine/surface/SurfaceTally.h"
#include "engine/TestObserver.h"

namespace platform {
class StopSignals;
class TEventOutput;
}

namespace cli {

struct TReportOptions {
    bool json = false;
    bool progress = false;  // the progress line on standard error
};

class TConsoleReport : public engine::TEventHandler {
public:
    // `signals` (may be null) tells when the program was asked to stop, and
    // ends a line's wait for its reader. The lines go to `output`, or to
    // standard output when it is null. A reader that went away (EPIPE), or
    // that took nothing for platform::ReaderPatienceMs, stops the test too,
    // and so does any failed write to `output`. What a stop held back gets
    // its last chance after each test's summary.
    TConsoleReport(TReportOptions options, const platform::StopSignals* signals, platform::TEventOutput* output);
    ~TConsoleReport() override;
    TConsoleReport(const TConsoleReport&) = delete;
    TConsoleReport& operator=(const TConsoleReport&) = delete;

    bool StopRequested() const override;
    void TestStarted(engine::TTestId test, const std::string& folderOrDrive) override;
    void FileDone(const engine::TFileDone& file) override;
    void TempFileNamed(const std::string& fileName) override;
    void FillStarted(std::int64_t startingFree) override;
    void FillStoppedEarly(const engine::TEarlyStop& stop) override;
    void StepChanged(engine::TStep step) override;
    void BlockDone(const engine::TBlockDone& block) override;
    void SpeedInterval(const engine::TSpeedInterval& interval) override;
    void ErrorLine(std::string_view context, std::string_view message) override;
    void NoticeLine(std::string_view context, std::string_view message) override;
    void TestEnded(engine::TTestId test, engine::TOutcome outcome) override;
    void SurfaceOpened(const engine::TSurfaceFacts& facts) override;
    void SurfaceRegion(const engine::TSurfaceRegion& region) override;
    // The capacity probe's (ConsoleProbeReport.cpp).
    void ProbeOpened(const engine::TProbeFacts& facts) override;
    void ProbePhaseStarted(engine::TProbePhase phase) override;
    void ProbeRoundPlanned(int round, const std::vector<std::int64_t>& places) override;
    void ProbePlaceRead(const engine::TPlaceResult& place, int round) override;
    void ProbeFinished(const engine::TProbeResult& result) override;
    // The benchmark's (ConsolePerformanceReport.cpp).
    void PerformanceTarget(const engine::TPerformanceTarget& target) override;
    void PerformanceRun(const engine::TPerformanceRun& run) override;
    void PerformanceCell(const engine::TPerformanceCell& cell) override;
    void PerformanceVerdict(const engine::TPerformanceVerdict& verdict) override;
    // The health check's (ConsoleHealthReport.cpp).
    void HealthRead(const engine::THealthRead& read) override;
    void SelfTestStarted(engine::health::TSelfTestKind kind) override;
    void SelfTestProgress(const engine::health::TSelfTestProgress& progress) override;
    void SelfTestEnded(const engine::TSelfTestEnded& ended) override;

    // The message of the last error line (why a test could not start).
    const std::string& LastErrorMessage() const { return FLastErrorMessage; }
    // True once a write to standard output found its reader gone or stalled,
    // or one to `output` failed; nothing is written there after that.
    bool OutputClosed() const { return FOutputClosed; }
    // The health check: its last reading (why it could not judge, when it could not).
    const engine::health::THealthReading& LastHealth() const { return FHealth; }
    // ... and what its self-test ended with.
    const std::string& LastSelfTestText() const { return FSelfTestText; }
    // How many tests have started so far.
    int TestsStarted() const { return FTestsStarted; }

private:
    using Clock = std::chrono::steady_clock;

    // One line of the list, "[Erreur] ..." or "[Info] ...": as text, or as a JSON `event`.
    void WriteTextLine(std::string_view event, std::string_view format, std::string_view context, std::string_view message);
    void WriteLine(const std::string& text);
    void DrainHeldBack();
    void ShowProgress(bool now);
    void ClearProgress();
    std::string ProgressText() const;
    std::string ProbeProgressText() const;
    void WriteRegion(const engine::TSurfaceRegion& region);
    void WriteFileTestSummary(engine::TOutcome outcome, std::int64_t milliseconds);
    void WriteSurfaceSummary(engine::TOutcome outcome, std::int64_t milliseconds);
    void WriteProbeSummary(engine::TOutcome outcome, std::int64_t milliseconds);
    void WritePerformanceSummary(engine::TOutcome outcome, std::int64_t milliseconds);
    std::string PerformanceProgressText() const;
    void WritePerformanceProgress();
    void WriteHealthText(const std::string& device, const engine::health::THealthReading& reading);
    void WriteHealthJson(const std::string& device, const engine::health::THealthReading& reading,
                         std::int64_t milliseconds);
    void WriteHealthSummary(engine::TOutcome outcome, std::int64_t milliseconds);
    std::int64_t MillisecondsSince(Clock::time_point start) const;
    std::string_view TestName() const;

    TReportOptions FOptions;
    const platform::StopSignals* FSignals;
    std::unique_ptr<platform::TEventOutput> FStandardOutput;  // when no `output` was given
    platform::TEventOutput* FOutput;                          // where the lines go

    engine::TTestId FTest = engine::TTestId::FileAnalysis;
    engine::TStep FStep = engine::TStep::ReadingFile;
    Clock::time_point FTestStart;
    Clock::time_point FStepStart;
    Clock::time_point FLastProgress;
    bool FProgressShown = false;
    std::int64_t FStepDone = 0;   // bytes of the current step
    std::int64_t FStepTotal = 0;  // what the current step aims at
    std::int64_t FTotalRead = 0;  // analysis: files read to their end
    std::int64_t FMoved = 0;      // analysis: every byte read, partial files included
    std::int32_t FFilesTried = 0;
    std::int32_t FFilesCounted = 0;
    bool FCountFinal = false;  // the worker has counted the whole tree
    std::int64_t FWritten = 0;
    std::int64_t FReadBack = 0;
    std::int64_t FSlowestWrite = -1;  // bytes per second of the slowest interval; -1 none yet
    std::int64_t FSlowestRead = -1;
    // The surface scan: what its regions add up to, and those given out.
    engine::TSurfaceTally FSurface;
    engine::TRegionPacer FRegionPacer;
    std::int64_t FScanned = 0;  // bytes of the device covered so far
    // The capacity probe: its result once it is known, and its places read so far.
    engine::TProbeResult FProbeResult;
    bool FProbeFinished = false;
    std::int64_t FPlacesRead = 0;
    // ... and for its progress line: its step, its round (1 the grid), the places of the first round.
    engine::TProbePhase FProbePhase = engine::TProbePhase::Saving;
    bool FProbePhaseKnown = false;
    int FProbeRound = 0;
    std::int64_t FFirstRoundPlaces = 0;
    std::int64_t FRoundPlacesRead = 0;
    // The benchmark: the run going on, the cells planned and those measured.
    engine::TPerformanceRun FPerformanceRun;
    int FPerformanceRuns = 0;
    int FCellsPlanned = 0;
    int FCellsDone = 0;
    int FCellsMeasured = 0;
    // The health check: its last reading.
    engine::health::THealthReading FHealth;
    std::string FSelfTestText;
    std::string FLastErrorMessage;
    bool FOutputClosed = false;
    int FTestsStarted = 0;
};

}  // namespace cli
