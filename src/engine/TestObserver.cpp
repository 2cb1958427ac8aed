/*
 * Turns one event value into one call of the matching named handler, so that an observer can
 * override just the handlers it needs. Notify visits the variant, the overload for the type it
 * holds is chosen, and that overload passes on either the whole event or its fields. Nothing is
 * queued or copied here: the handler runs on the caller's thread and has returned before Notify
 * does, and what it throws reaches the caller.
 */
#include "engine/TestObserver.h"

namespace engine {

namespace {

// One overload per event: a kind added to TTestEvent without its handler does not compile.
struct TDispatch {
    // A reference, not a copy: the calls must reach the derived observer's overrides.
    TEventHandler& handler;
    void operator()(const TTestStarted& e) const { handler.TestStarted(e.test, e.target); }
    void operator()(const TFileStarted& e) const { handler.FileStarted(e.folder, e.path); }
    void operator()(const TFileSized& e) const { handler.FileSized(e.size); }
    void operator()(const TFileDone& e) const { handler.FileDone(e); }
    void operator()(const TTempFileNamed& e) const { handler.TempFileNamed(e.fileName); }
    void operator()(const TFillStarted& e) const { handler.FillStarted(e.startingFree); }
    void operator()(const TReadBackStarted& e) const { handler.ReadBackStarted(e.size); }
    void operator()(const TEarlyStop& e) const { handler.FillStoppedEarly(e); }
    void operator()(const TStepChanged& e) const { handler.StepChanged(e.step); }
    void operator()(const TBlockDone& e) const { handler.BlockDone(e); }
    void operator()(const TSpeedInterval& e) const { handler.SpeedInterval(e); }
    // The handler gets views into the event's own strings, so one that keeps the text past the
    // call must copy it.
    void operator()(const TErrorLine& e) const { handler.ErrorLine(e.context, e.message); }
    void operator()(const TNoticeLine& e) const { handler.NoticeLine(e.context, e.message); }
    void operator()(const TTestEnded& e) const { handler.TestEnded(e.test, e.outcome); }
    void operator()(const TSurfaceFacts& e) const { handler.SurfaceOpened(e); }
    void operator()(const TSurfaceRegion& e) const { handler.SurfaceRegion(e); }
    void operator()(const TProbeFacts& e) const { handler.ProbeOpened(e); }
    void operator()(const TProbeRoundPlanned& e) const { handler.ProbeRoundPlanned(e.round, e.places); }
    void operator()(const TProbePhaseStarted& e) const { handler.ProbePhaseStarted(e.phase); }
    void operator()(const TProbePlaceRead& e) const { handler.ProbePlaceRead(e.place, e.round); }
    // Passed whole because the verdict means nothing alone: it defaults to Authentic, and counts
    // only when verdictKnown is true.
    void operator()(const TProbeResult& e) const { handler.ProbeFinished(e); }
    void operator()(const TFilesCounted& e) const { handler.FilesCounted(e.count); }
    void operator()(const TPerformanceTarget& e) const { handler.PerformanceTarget(e); }
    void operator()(const TPerformanceRun& e) const { handler.PerformanceRun(e); }
    void operator()(const TPerformanceCell& e) const { handler.PerformanceCell(e); }
    void operator()(const TPerformanceVerdict& e) const { handler.PerformanceVerdict(e); }
    void operator()(const THealthRead& e) const { handler.HealthRead(e); }
    void operator()(const TSelfTestStarted& e) const { handler.SelfTestStarted(e.kind); }
    void operator()(const health::TSelfTestProgress& e) const { handler.SelfTestProgress(e); }
    void operator()(const TSelfTestEnded& e) const { handler.SelfTestEnded(e); }
};

}  // namespace

// The temporary dispatcher lives until the visit returns, which is as long as its reference is
// needed.
void TEventHandler::Notify(const TTestEvent& event) { std::visit(TDispatch{*this}, event); }

}  // namespace engine
