/*
 * Writes the record of a finished run as plain text, and makes the file's name from the stamp of
 * its start. The record keeps result and verdict as codes, which two helpers put into French, with
 * a fallback for a code they do not know. Empty fields and the restore flag decide which lines are
 * left out; the record itself is only read.
 */
#include "capacityprobe/ProbeReport.h"

#include "capacityprobe/ProbeWindowTexts.h"
#include "engine/EngineTexts.h"
#include "engine/EventSchema.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportText.h"
#include "devicetools/DeviceTexts.h"
#include "utils/DurationText.h"

namespace {

// The summary's result in the words the main window's report uses.
std::string_view ResultText(const std::string& result) {
    // A result that FromCode does not recognise counts as NotStarted, which breaks out to the last
    // return.
    switch (engine::events::FromCode<engine::TOutcome>(result).value_or(engine::TOutcome::NotStarted)) {
        case engine::TOutcome::Passed: return texts::OutcomePassed;
        case engine::TOutcome::Failed: return texts::OutcomeFailed;
        case engine::TOutcome::Stopped: return texts::OutcomeStopped;
        case engine::TOutcome::NotStarted: break;
    }
    return texts::OutcomeNotStarted;
}

std::string_view VerdictText(const std::string& verdict) {
    const std::optional<engine::TProbeVerdict> known = engine::events::FromCode<engine::TProbeVerdict>(verdict);
    // No enumerator stands for "no verdict", so a missing one is answered before the switch.
    if (!known) return texts::ProbeVerdictNone;
    switch (*known) {
        case engine::TProbeVerdict::Authentic: return texts::ProbeVerdictAuthentic;
        case engine::TProbeVerdict::Wraps: return texts::ProbeVerdictWraps;
        case engine::TProbeVerdict::LosesWrites: return texts::ProbeVerdictLoses;
        case engine::TProbeVerdict::Failing: return texts::ProbeVerdictFailing;
    }
    return texts::ProbeVerdictNone;
}

}  // namespace

std::string ProbeReportText(const TProbeRecord& record) {
    std::string text;
    AppendReportHeader(text, record.startedAt, record.restore ? texts::RestoreCommandName : texts::ProbeCommandName);
    AppendReportLine(text, texts::ProbeReportDevice,
                     {record.description.empty()
                          ? record.device
                          : platform::FormatText(texts::DeviceLine, {record.device, record.description})});
    // The health line is a whole sentence already, so it goes in without a pattern.
    if (!record.healthLine.empty()) text += record.healthLine + '\n';
    text += '\n';
    AppendReportLine(text, texts::ProbeReportResult, {ResultText(record.result)});
    if (!record.restore) {
        AppendReportLine(text, texts::ProbeReportVerdict, {VerdictText(record.verdict)});
        // Without a verdict the figures may still be the record's defaults: a last sector of -1
        // would be printed as if it had been measured.
        if (!record.verdict.empty()) {
            AppendReportLine(text, texts::ProbeReportCapacity, {ReportByteCount(record.realCapacity)});
            AppendReportLine(text, texts::ProbeReportClaimed, {ReportByteCount(record.claimed)});
            AppendReportLine(text, texts::ProbeReportLastSector, {std::to_string(record.lastGoodSector)});
        }
        // Outside the test on the verdict: a probe cut short still says how many places it read.
        AppendReportLine(text, texts::ProbeReportPlaces, {std::to_string(record.places)});
    }
    AppendReportLine(text, texts::ReportDuration, {FormatDuration(record.durationMs)});
    AppendReportLines(text, record.lines, texts::ProbeReportNoLines, texts::ProbeReportLines);
    if (!record.summary.empty()) AppendReportLine(text, texts::ProbeReportSummary, {record.summary});
    return text;
}

std::string ProbeReportFileName(const TProbeRecord& record) {
    return platform::FormatText(texts::ProbeReportFileNamePattern, {record.startedStamp});
}
