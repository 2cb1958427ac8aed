/*
 * Builds the text of a finished benchmark's report, and its file name, from a TPerformanceRecord
 * alone. The sections are appended in reading order to one string, with the grid's table and CSV
 * taken from PerformanceGrid. Parts that have no data, such as the settings or the summary, are
 * left out.
 */
#include "performance/PerformanceReport.h"

#include "devicetools/DeviceTexts.h"
#include "engine/EngineTexts.h"
#include "engine/EventSchema.h"
#include "performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportText.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace {

// The summary's result in the words the main window's report uses.
std::string_view ResultText(const std::string& result) {
    // An empty code or one the schema does not know counts as not started, so the result line
    // always has words.
    switch (engine::events::FromCode<engine::TOutcome>(result).value_or(engine::TOutcome::NotStarted)) {
        case engine::TOutcome::Passed: return texts::OutcomePassed;
        case engine::TOutcome::Failed: return texts::OutcomeFailed;
        case engine::TOutcome::Stopped: return texts::OutcomeStopped;
        case engine::TOutcome::NotStarted: break;
    }
    return texts::OutcomeNotStarted;
}

std::string TargetText(const TPerformanceRecord& record) {
    // A drive has no description and is named by its path alone; a device gets both.
    if (record.description.empty()) return record.target;
    return platform::FormatText(texts::DeviceLine, {record.target, record.description});
}

}  // namespace

std::string PerformanceReportText(const TPerformanceRecord& record) {
    std::string text;
    AppendReportHeader(text, record.startedAt, texts::PerformanceCommandName);
    AppendReportLine(text, texts::PerformanceReportTarget, {TargetText(record)});
    text += '\n';
    AppendReportLine(text, texts::PerformanceReportResult, {ResultText(record.result)});
    // The size stays 0 for a device whose span was never told; the whole settings line is then
    // skipped, runs and seconds included.
    if (record.size > 0)
        AppendReportLine(text, texts::PerformanceReportSettings,
                         {FormatByteSize(record.size), std::to_string(record.runs), std::to_string(record.seconds)});
    AppendReportLine(text, texts::ReportDuration, {FormatDuration(record.durationMs)});
    text += '\n';
    AppendReportLine(text, texts::PerformanceReportGrid, {});
    text += GridTableText(record.grid);
    text += '\n';
    AppendReportLine(text, texts::PerformanceReportClasses, {});
    // The summary's pattern is only an indented line, so it serves the classes too.
    for (const std::string& line : record.classLines) AppendReportLine(text, texts::PerformanceReportSummary, {line});
    text += '\n';
    AppendReportLine(text, texts::PerformanceReportCsv, {});
    text += GridCsv(record.grid);
    text += '\n';
    AppendReportLines(text, record.lines, texts::ReportNoErrors, texts::ReportErrors);
    if (!record.summary.empty()) AppendReportLine(text, texts::PerformanceReportSummary, {record.summary});
    return text;
}

// The stamp is used here, not startedAt, whose slashes and colons do not suit a file name.
std::string PerformanceReportFileName(const TPerformanceRecord& record) {
    return platform::FormatText(texts::PerformanceReportFileNamePattern, {record.startedStamp});
}
