#include "capacityprobe/ProbeReport.h"

#include "capacityprobe/ProbeWindowTexts.h"
#include "engine/EngineTexts.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportText.h"
#include "surfacescan/SurfaceTexts.h"
#include "utils/DurationText.h"

namespace {

// The summary's result in the words the main window's report uses.
std::string_view ResultText(const std::string& result) {
    if (result == "passed") return texts::OutcomePassed;
    if (result == "failed") return texts::OutcomeFailed;
    if (result == "stopped") return texts::OutcomeStopped;
    return texts::OutcomeNotStarted;
}

std::string_view VerdictText(const std::string& verdict) {
    if (verdict == "authentic") return texts::ProbeVerdictAuthentic;
    if (verdict == "wraps") return texts::ProbeVerdictWraps;
    if (verdict == "loses_writes") return texts::ProbeVerdictLoses;
    if (verdict == "failing") return texts::ProbeVerdictFailing;
    return texts::ProbeVerdictNone;
}

}  // namespace

std::string ProbeReportText(const TProbeRecord& record) {
    std::string text;
    AppendReportHeader(text, record.startedAt, record.restore ? texts::RestoreCommandName : texts::ProbeCommandName);
    AppendReportLine(text, texts::ProbeReportDevice,
                     {record.description.empty()
                          ? record.device
                          : platform::FormatText(texts::SurfaceDeviceLine, {record.device, record.description})});
    text += '\n';
    AppendReportLine(text, texts::ProbeReportResult, {ResultText(record.result)});
    if (!record.restore) {
        AppendReportLine(text, texts::ProbeReportVerdict, {VerdictText(record.verdict)});
        if (!record.verdict.empty()) {
            AppendReportLine(text, texts::ProbeReportCapacity, {ReportByteCount(record.realCapacity)});
            AppendReportLine(text, texts::ProbeReportClaimed, {ReportByteCount(record.claimed)});
            AppendReportLine(text, texts::ProbeReportLastSector, {std::to_string(record.lastGoodSector)});
        }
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
