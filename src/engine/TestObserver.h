#pragma once
// Whoever a running test tells its events to (the window, the command line, the
// benchmark), and how they ask it to stop. The engine tells every event through
// Notify, on the thread that runs the test, in the order the work happens; what
// stands between a test and its observer passes each on whatever it is.
// TEventHandler is for an observer that takes only some events, by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TestEvents.h"

namespace engine {

class TTestObserver {
public:
    virtual ~TTestObserver() = default;

    // Asked between blocks and between files: true stops the test there.
    virtual bool StopRequested() const { return false; }
    virtual void Notify(const TTestEvent& event) = 0;
};

// Each event to its own handler; every handler does nothing unless overridden.
class TEventHandler : public TTestObserver {
public:
    void Notify(const TTestEvent& event) final;

    virtual void TestStarted(TTestId, const std::string& /*folderOrDrive*/) {}
    virtual void FileStarted(const std::string& /*folder*/, const std::string& /*path*/) {}
    virtual void FileSized(std::int64_t /*size*/) {}
    virtual void FileDone(const TFileDone&) {}
    virtual void TempFileNamed(const std::string& /*fileName*/) {}
    virtual void FillStarted(std::int64_t /*startingFree*/) {}
    virtual void ReadBackStarted(std::int64_t /*size*/) {}
    virtual void FillStoppedEarly(const TEarlyStop&) {}
    virtual void StepChanged(TStep) {}
    virtual void BlockDone(const TBlockDone&) {}
    virtual void SpeedInterval(const TSpeedInterval&) {}
    virtual void ErrorLine(std::string_view /*context*/, std::string_view /*message*/) {}
    virtual void NoticeLine(std::string_view /*context*/, std::string_view /*message*/) {}
    virtual void TestEnded(TTestId, TOutcome) {}
    virtual void SurfaceOpened(const TSurfaceFacts&) {}
    virtual void SurfaceRegion(const TSurfaceRegion&) {}
    virtual void ProbeOpened(const TProbeFacts&) {}
    virtual void ProbeRoundPlanned(int /*round*/, const std::vector<std::int64_t>& /*places*/) {}
    virtual void ProbePhaseStarted(TProbePhase) {}
    virtual void ProbePlaceRead(const TPlaceResult&, int /*round*/) {}
    virtual void ProbeFinished(const TProbeResult&) {}
    virtual void FilesCounted(std::int32_t /*count*/) {}
    virtual void PerformanceTarget(const TPerformanceTarget&) {}
    virtual void PerformanceRun(const TPerformanceRun&) {}
    virtual void PerformanceCell(const TPerformanceCell&) {}
    virtual void PerformanceVerdict(const TPerformanceVerdict&) {}
    virtual void HealthRead(const THealthRead&) {}
    virtual void SelfTestStarted(health::TSelfTestKind) {}
    virtual void SelfTestProgress(const health::TSelfTestProgress&) {}
    virtual void SelfTestEnded(const TSelfTestEnded&) {}
};

}  // namespace engine
