// The command line's report of the capacity probe: its error and notice lines
// as the other tests', each place read back and each step as a JSON event, and
// the summary with the verdict; on a terminal, its step and the places read back so far.
#include "cli/ConsoleReport.h"

#include "cli/CommandLineTexts.h"
#include "cli/JsonLine.h"
#include "engine/probe/CapacityProbe.h"
#include "engine/EventSchema.h"
#include "platform/PlatformTexts.h"

namespace cli {

using engine::events::Code;
namespace field = engine::events::field;
namespace name = engine::events::name;

namespace {

// Without a default label, a compiler can warn when a new phase has no case here; the return after
// the switch covers a value outside the enumeration.
std::string_view StepName(engine::TProbePhase phase) {
    switch (phase) {
        case engine::TProbePhase::RestoringEarlier: return texts::cli::ProbeStepRestoreEarlier;
        case engine::TProbePhase::Saving: return texts::cli::ProbeStepSave;
        case engine::TProbePhase::Writing: return texts::cli::ProbeStepWrite;
        case engine::TProbePhase::Reading: return texts::cli::ProbeStepRead;
        case engine::TProbePhase::Restoring: return texts::cli::ProbeStepRestore;
    }
    return {};
}

}  // namespace

void TConsoleReport::ProbeOpened(const engine::TProbeFacts& facts) {
    // Kept before the JSON test, because the terminal's progress needs it as the total of the
    // first round.
    FFirstRoundPlaces = facts.firstRoundPlaces;
    if (!FOptions.json) return;
    // This is the probe's start event: TestStarted returns before writing one for this test.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::TestStarted)
                  .Add(field::Test, TestName())
                  .Add(field::Path, facts.path)
                  .Add(field::Size, facts.size)
                  .Add(field::LogicalSector, facts.logicalSector)
                  .Add(field::PlaceBytes, facts.placeBytes)
                  .Add(field::Places, facts.firstRoundPlaces)
                  .Add(field::Journal, facts.journal)
                  .Text());
}

void TConsoleReport::ProbePhaseStarted(engine::TProbePhase phase) {
    FProbePhase = phase;
    // Until this is set, ProbeProgressText stays empty. TestStarted clears the flag but not
    // FProbePhase, which may still hold an earlier probe's phase.
    FProbePhaseKnown = true;
    // Each round saves its places first.
    if (phase == engine::TProbePhase::Saving) {
        // The count starts at 0, so the first Saving phase opens round 1. Only the round's own
        // count goes back to 0; FPlacesRead runs on. After 64 places in round 1 and 10 in round 2,
        // they hold 10 and 74.
        ++FProbeRound;
        FRoundPlacesRead = 0;
    }
    if (FOptions.json) WriteLine(TJsonLine().Add(field::Event, name::Step).Add(field::Test, TestName()).Add(field::Step, Code(phase)).Text());
    // Shows the new step without waiting for the refresh delay; with JSON, ShowProgress writes
    // nothing for this test.
    ShowProgress(true);
}

void TConsoleReport::ProbeRoundPlanned(int round, const std::vector<std::int64_t>& places) {
    if (!FOptions.json) return;
    // A grid and the few places off it: some hundred bytes where the offsets would take megabytes.
    const engine::events::TPlacePlan plan = engine::events::PlanOfPlaces(places);
    // The round number is the caller's, not FProbeRound. The number of places is that of the whole
    // list, on the grid and off it.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::RoundPlanned)
                  .Add(field::Test, TestName())
                  .Add(field::Round, static_cast<std::int64_t>(round))
                  .Add(field::Places, static_cast<std::int64_t>(places.size()))
                  .Add(field::GridStart, plan.gridStart)
                  .Add(field::GridStep, plan.gridStep)
                  .Add(field::GridCount, plan.gridCount)
                  .Add(field::Offsets, plan.offsets)
                  .Text());
}

void TConsoleReport::ProbePlaceRead(const engine::TPlaceResult& place, int round) {
    // Both counts go up before the progress is shown, so that the line includes this place.
    ++FPlacesRead;
    ++FRoundPlacesRead;
    ShowProgress(false);
    if (!FOptions.json) return;
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Probe)
                  .Add(field::Test, TestName())
                  .Add(field::Offset, place.offset)
                  .Add(field::Length, place.length)
                  .Add(field::State, Code(place.state))
                  .Add(field::Round, static_cast<std::int64_t>(round))
                  .Text());
}

// Only keeps the result: it is written when TestEnded calls WriteProbeSummary, so this call has to
// come before that one.
void TConsoleReport::ProbeFinished(const engine::TProbeResult& result) {
    FProbeResult = result;
    FProbeFinished = true;
}

std::string TConsoleReport::ProbeProgressText() const {
    if (!FProbePhaseKnown) return {};
    // The two restoring phases are shown without a round number or a round's count of places.
    const bool inRound = FProbePhase != engine::TProbePhase::RestoringEarlier &&
                         FProbePhase != engine::TProbePhase::Restoring;
    const std::string step(StepName(FProbePhase));
    // The round is named only from the second on, so a probe that needs one round never shows a
    // number.
    const std::string stepOfRound =
        inRound && FProbeRound > 1
            ? platform::FormatText(texts::cli::ProbeStepRound, {step, std::to_string(FProbeRound)})
            : step;
    std::string places;
    // Only the first round's total is kept, so only its reading can show "read of planned".
    // Elsewhere the text gives the places read over all rounds, or nothing while there are none:
    // in round 2, 74 read in all shows just 74.
    if (inRound && FProbeRound == 1 && FProbePhase == engine::TProbePhase::Reading)
        places = platform::FormatText(texts::cli::ProbePlacesOfRound,
                                      {std::to_string(FRoundPlacesRead), std::to_string(FFirstRoundPlaces)});
    else if (FPlacesRead > 0)
        places = platform::FormatText(texts::cli::ProbePlaces, {std::to_string(FPlacesRead)});
    return platform::FormatText(texts::cli::ProbeProgress, {stepOfRound, places});
}

void TConsoleReport::WriteProbeSummary(engine::TOutcome outcome, std::int64_t milliseconds) {
    // A probe that ended without ProbeFinished has no result, so its line is made from an empty
    // one and the outcome.
    const std::string summary = FProbeFinished ? FProbeResult.summary : engine::ProbeSummaryLine({}, outcome);
    // FProbeFinished has to be tested as well: TestStarted does not clear FProbeResult, which
    // could still hold the verdict of an earlier probe.
    const bool verdict = FProbeFinished && FProbeResult.verdictKnown;
    if (!FOptions.json) {
        WriteLine(summary + "\n");
        return;
    }
    TJsonLine line;
    line.Add(field::Event, name::Summary).Add(field::Test, TestName()).Add(field::Result, Code(outcome));
    // Without a verdict its field is still there, as null, but the capacity, the claimed size and
    // the last good sector are left out. A reader of the JSON must not expect them in each
    // summary.
    if (verdict) {
        line.Add(field::Verdict, Code(FProbeResult.verdict))
            .Add(field::RealCapacityBytes, FProbeResult.capacity)
            .Add(field::ClaimedBytes, FProbeResult.claimed)
            .Add(field::LastGoodSector, FProbeResult.lastGoodSector);
    } else {
        // Raw, so that it is JSON's null and not the string "null".
        line.AddRaw(field::Verdict, "null");
    }
    WriteLine(line.Add(field::Places, FPlacesRead).AddSeconds(field::Seconds, milliseconds).Add(field::Text, summary).Text());
}

}  // namespace cli
