#include "surfacescan/SurfaceReport.h"

#include "ProgramVersion.h"
#include "engine/EngineTexts.h"
#include "engine/SpeedFigures.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "surfacescan/SurfaceTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace {

void Line(std::string& text, std::string_view format, std::initializer_list<std::string_view> args) {
    text += platform::FormatText(format, args);
    text += '\n';
}

std::string Bytes(std::int64_t count) {
    return platform::FormatText(texts::ReportBytes, {FormatByteSize(count), std::to_string(count)});
}

// The summary's result in the words the main window's report uses.
std::string_view ResultText(const std::string& result) {
    if (result == "passed") return texts::OutcomePassed;
    if (result == "failed") return texts::OutcomeFailed;
    if (result == "stopped") return texts::OutcomeStopped;
    return texts::OutcomeNotStarted;
}

}  // namespace

std::string SurfaceReportText(const TSurfaceRecord& record) {
    std::string text;
    Line(text, texts::ReportTitle, {texts::MainCaption});
    Line(text, texts::ReportVersion, {ProgramName, ProgramVersion});
    Line(text, texts::ReportDate, {record.startedAt});
    Line(text, texts::ReportCommand, {texts::SurfaceCommandName});
    Line(text, texts::SurfaceReportDevice,
         {record.description.empty() ? record.device
                                     : platform::FormatText(texts::SurfaceDeviceLine, {record.device, record.description})});
    text += '\n';
    Line(text, texts::SurfaceReportResult, {ResultText(record.result)});
    Line(text, texts::ReportBytesRead, {Bytes(record.bytesRead)});
    Line(text, texts::SurfaceReportUnreadable, {Bytes(record.unreadableBytes)});
    Line(text, texts::SurfaceReportNotRead, {Bytes(record.notReadBytes)});
    Line(text, texts::ReportDuration, {FormatDuration(record.durationMs)});
    for (const std::string& line : engine::SpeedFigureLines(record.speeds)) Line(text, texts::ReportSpeedLine, {line});
    if (record.errorLines.empty()) {
        Line(text, texts::ReportNoErrors, {});
    } else {
        Line(text, texts::ReportErrors, {std::to_string(record.errorLines.size())});
        for (const std::string& line : record.errorLines) Line(text, texts::ReportErrorLine, {line});
    }
    if (!record.summary.empty()) Line(text, texts::SurfaceReportSummary, {record.summary});
    return text;
}

std::string SurfaceReportFileName(const TSurfaceRecord& record) {
    return platform::FormatText(texts::SurfaceReportFileNamePattern, {record.startedStamp});
}
