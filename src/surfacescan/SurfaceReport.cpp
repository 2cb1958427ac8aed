/*
 * Writes a finished record as the text of a report and names the file for it. The text is built in
 * one pass, from the header and device through the result and figures to the errors and summary,
 * so the order of the calls is the order of the lines. Nothing is measured or saved here: the
 * figures come from the record.
 */
#include "surfacescan/SurfaceReport.h"

#include "engine/EngineTexts.h"
#include "engine/EventSchema.h"
#include "engine/speed/SpeedFigures.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportText.h"
#include "devicetools/DeviceTexts.h"
#include "surfacescan/SurfaceTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace {

// The summary's result in the words the main window's report uses.
std::string_view ResultText(const std::string& result) {
    // An empty or unknown code counts as NotStarted, so a scan that ended without a summary still
    // gets a result line.
    switch (engine::events::FromCode<engine::TOutcome>(result).value_or(engine::TOutcome::NotStarted)) {
        case engine::TOutcome::Passed: return texts::OutcomePassed;
        case engine::TOutcome::Failed: return texts::OutcomeFailed;
        case engine::TOutcome::Stopped: return texts::OutcomeStopped;
        case engine::TOutcome::NotStarted: break;
    }
    return texts::OutcomeNotStarted;
}

}  // namespace

std::string SurfaceReportText(const TSurfaceRecord& record) {
    std::string text;
    AppendReportHeader(text, record.startedAt, texts::SurfaceCommandName);
    // Without a description the path stands alone, not in the two-part pattern, which would leave
    // its second place empty.
    AppendReportLine(text, texts::SurfaceReportDevice,
         {record.description.empty() ? record.device
                                     : platform::FormatText(texts::DeviceLine, {record.device, record.description})});
    // The health line is already a full sentence and goes in as it is, so it needs its own line
    // end.
    if (!record.healthLine.empty()) text += record.healthLine + '\n';
    // Added with or without a health line, to set the device apart from the result.
    text += '\n';
    AppendReportLine(text, texts::SurfaceReportResult, {ResultText(record.result)});
    AppendReportLine(text, texts::ReportBytesRead, {ReportByteCount(record.bytesRead)});
    AppendReportLine(text, texts::SurfaceReportUnreadable, {ReportByteCount(record.unreadableBytes)});
    AppendReportLine(text, texts::SurfaceReportNotRead, {ReportByteCount(record.notReadBytes)});
    AppendReportLine(text, texts::ReportDuration, {FormatDuration(record.durationMs)});
    for (const std::string& line : engine::SpeedFigureLines(record.speeds)) AppendReportLine(text, texts::ReportSpeedLine, {line});
    // Takes both texts, one for an empty list of errors and one to introduce the lines.
    AppendReportLines(text, record.errorLines, texts::ReportNoErrors, texts::ReportErrors);
    if (!record.summary.empty()) AppendReportLine(text, texts::SurfaceReportSummary, {record.summary});
    return text;
}

std::string SurfaceReportFileName(const TSurfaceRecord& record) {
    // The stamp is the only part that varies, so two records with the same stamp get the same
    // name.
    return platform::FormatText(texts::SurfaceReportFileNamePattern, {record.startedStamp});
}
