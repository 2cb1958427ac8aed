// The command line's report of the capacity probe: its error and notice lines
// as the other tests', each place read back and each step as a JSON event, and
// the summary with the verdict; on a terminal, its step and the places read back so far.
#include "cli/ConsoleReport.h"

#include "cli/CommandLineTexts.h"
#include "cli/JsonLine.h"
#include "engine/CapacityProbe.h"
#include "platform/PlatformTexts.h"

namespace cli {

namespace {

const char* PlaceStateCode(engine::TPlaceState state) {
    switch (state) {
        case engine::TPlaceState::Kept: return "kept";
        case engine::TPlaceState::Overwritten: return "overwritten";
        case engine::TPlaceState::Lost: return "lost";
        case engine::TPlaceState::Unreadable: return "unreadable";
    }
    return "";
}

const char* PhaseCode(engine::TProbePhase phase) {
    switch (phase) {
        case engine::TProbePhase::RestoringEarlier: return "restore_earlier";
        case engine::TProbePhase::Saving: return "save";
        case engine::TProbePhase::Writing: return "write";
        case engine::TProbePhase::Reading: return "read";
        case engine::TProbePhase::Restoring: return "restore";
    }
    return "";
}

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

const char* VerdictCode(engine::TProbeVerdict verdict) {
    switch (verdict) {
        case engine::TProbeVerdict::Authentic: return "authentic";
        case engine::TProbeVerdict::Wraps: return "wraps";
        case engine::TProbeVerdict::LosesWrites: return "loses_writes";
        case engine::TProbeVerdict::Failing: return "failing";
    }
    return "";
}

}  // namespace

void TConsoleReport::ProbeOpened(const engine::TProbeFacts& facts) {
    FFirstRoundPlaces = facts.firstRoundPlaces;
    if (!FOptions.json) return;
    WriteLine(TJsonLine()
                  .Add("event", "test_started")
                  .Add("test", TestName())
                  .Add("path", facts.path)
                  .Add("size", facts.size)
                  .Add("logical_sector", facts.logicalSector)
                  .Add("place_bytes", facts.placeBytes)
                  .Add("places", facts.firstRoundPlaces)
                  .Add("journal", facts.journal)
                  .Text());
}

void TConsoleReport::ProbePhaseStarted(engine::TProbePhase phase) {
    FProbePhase = phase;
    FProbePhaseKnown = true;
    // Each round saves its places first.
    if (phase == engine::TProbePhase::Saving) {
        ++FProbeRound;
        FRoundPlacesRead = 0;
    }
    if (FOptions.json) WriteLine(TJsonLine().Add("event", "step").Add("test", TestName()).Add("step", PhaseCode(phase)).Text());
    ShowProgress(true);
}

void TConsoleReport::ProbePlaceRead(const engine::TPlaceResult& place, int round) {
    ++FPlacesRead;
    ++FRoundPlacesRead;
    ShowProgress(false);
    if (!FOptions.json) return;
    WriteLine(TJsonLine()
                  .Add("event", "probe")
                  .Add("test", TestName())
                  .Add("offset", place.offset)
                  .Add("length", place.length)
                  .Add("state", PlaceStateCode(place.state))
                  .Add("round", static_cast<std::int64_t>(round))
                  .Text());
}

void TConsoleReport::ProbeFinished(const engine::TProbeResult& result) {
    FProbeResult = result;
    FProbeFinished = true;
}

std::string TConsoleReport::ProbeProgressText() const {
    if (!FProbePhaseKnown) return {};
    const bool inRound = FProbePhase != engine::TProbePhase::RestoringEarlier &&
                         FProbePhase != engine::TProbePhase::Restoring;
    const std::string step(StepName(FProbePhase));
    const std::string stepOfRound =
        inRound && FProbeRound > 1
            ? platform::FormatText(texts::cli::ProbeStepRound, {step, std::to_string(FProbeRound)})
            : step;
    std::string places;
    if (inRound && FProbeRound == 1 && FProbePhase == engine::TProbePhase::Reading)
        places = platform::FormatText(texts::cli::ProbePlacesOfRound,
                                      {std::to_string(FRoundPlacesRead), std::to_string(FFirstRoundPlaces)});
    else if (FPlacesRead > 0)
        places = platform::FormatText(texts::cli::ProbePlaces, {std::to_string(FPlacesRead)});
    return platform::FormatText(texts::cli::ProbeProgress, {stepOfRound, places});
}

void TConsoleReport::WriteProbeSummary(engine::TOutcome outcome, std::int64_t milliseconds) {
    const std::string summary = FProbeFinished ? FProbeResult.summary : engine::ProbeSummaryLine({}, outcome);
    const bool verdict = FProbeFinished && FProbeResult.verdictKnown;
    if (!FOptions.json) {
        WriteLine(summary + "\n");
        return;
    }
    TJsonLine line;
    line.Add("event", "summary").Add("test", TestName()).Add("result", OutcomeCode(outcome));
    if (verdict) {
        line.Add("verdict", VerdictCode(FProbeResult.verdict))
            .Add("real_capacity_bytes", FProbeResult.capacity)
            .Add("claimed_bytes", FProbeResult.claimed)
            .Add("last_good_sector", FProbeResult.lastGoodSector);
    } else {
        line.AddRaw("verdict", "null");
    }
    WriteLine(line.Add("places", FPlacesRead).AddSeconds("seconds", milliseconds).Add("text", summary).Text());
}

}  // namespace cli
