/*
 * Turns a run's record into the report's text and its file name. ReportText appends to one string
 * from top to bottom: the header, where the run took place, then a block for each test with its
 * counts, duration, throughput, speeds and errors. Text lines go through AppendReportLine, which
 * fills a format taken from the program's texts and ends the line, so the wording lives in those
 * texts and the order lives here. Nothing is kept between calls.
 */
#include "shell/ReportText.h"

#include "ProgramVersion.h"
#include "engine/OutcomeText.h"
#include "engine/speed/SpeedFigures.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace {

// A command's caption as a name: "T&ester un disque ..." reads "Tester un disque".
std::string CommandName(TRunCommand command) {
    const std::string_view caption = command == TRunCommand::FileAnalysis ? texts::Action1Caption
                                     : command == TRunCommand::FreeSpace  ? texts::Action2Caption
                                                                       : texts::Action3Caption;
    std::string name;
    for (char c : caption)
        if (c != '&') name.push_back(c);
    // Four characters go, the space and the three dots; a caption without that ending is kept
    // whole.
    if (name.ends_with(" ...")) name.resize(name.size() - 4);
    return name;
}

// "4.00 Mo (4194304 octets)": the program's byte format, then the exact count.
std::string Throughput(std::int64_t bytes, std::int64_t ms) {
    // A test that lasted less than a counted millisecond has no rate, and the division below needs
    // a divisor above 0.
    if (ms <= 0) return std::string(texts::ReportNotMeasurable);
    // Multiplied before dividing, so that a slow test keeps its figure: 500 bytes in 1000 ms give
    // 500 a second, where dividing first would give 0.
    return FormatByteSize(bytes * 1000 / ms) + "/s";
}

std::string Volume(const TVolumeFacts& volume) {
    const std::string name = volume.label.empty() ? std::string(texts::ReportNoLabel) : volume.label;
    // Only a negative size means unknown; 0 is shown as a size.
    const std::string size = volume.size < 0 ? std::string(texts::ReportUnknown) : FormatByteSize(volume.size);
    const std::string type = volume.fileSystem.empty() ? std::string(texts::ReportUnknown) : volume.fileSystem;
    return platform::FormatText(texts::ReportVolume, {name, volume.root, size, type});
}

}  // namespace

void AppendReportLine(std::string& text, std::string_view format, std::initializer_list<std::string_view> args) {
    text += platform::FormatText(format, args);
    text += '\n';
}

std::string ReportByteCount(std::int64_t count) {
    return platform::FormatText(texts::ReportBytes, {FormatByteSize(count), std::to_string(count)});
}

void AppendReportHeader(std::string& text, std::string_view startedAt, std::string_view commandName) {
    AppendReportLine(text, texts::ReportTitle, {texts::MainCaption});
    AppendReportLine(text, texts::ReportVersion, {ProgramName, ProgramVersion});
    AppendReportLine(text, texts::ReportDate, {startedAt});
    AppendReportLine(text, texts::ReportCommand, {commandName});
}

std::string ReportText(const TRunRecord& run) {
    std::string text;
    AppendReportHeader(text, run.startedAt, CommandName(run.command));
    // The first test's path and volume stand for the whole run; a run without tests gives the
    // header alone.
    if (!run.tests.empty()) {
        const TTestRecord& first = run.tests.front();
        AppendReportLine(text, run.command == TRunCommand::FileAnalysis ? texts::ReportFolder : texts::ReportDrive, {first.path});
        if (!first.volume.root.empty()) AppendReportLine(text, texts::ReportVolumeLine, {Volume(first.volume)});
    }
    for (const TTestRecord& test : run.tests) {
        text += '\n';
        const bool analysis = test.test == engine::TTestId::FileAnalysis;
        AppendReportLine(text, texts::ReportTestResult,
             {analysis ? texts::AnalysisName : texts::FreeSpaceName, engine::OutcomeText(test.outcome)});
        if (analysis) AppendReportLine(text, texts::ReportFilesTried, {std::to_string(test.filesTried)});
        AppendReportLine(text, texts::ReportBytesRead, {ReportByteCount(test.bytesRead)});
        AppendReportLine(text, texts::ReportBytesWritten, {ReportByteCount(test.bytesWritten)});
        AppendReportLine(text, texts::ReportDuration, {FormatDuration(test.durationMs)});
        // Both directions share one duration, so the figure for a free-space test covers its fill
        // and its read-back together.
        AppendReportLine(text, texts::ReportThroughput, {Throughput(test.bytesRead + test.bytesWritten, test.durationMs)});
        for (const std::string& line : engine::SpeedFigureLines(test.speeds)) AppendReportLine(text, texts::ReportSpeedLine, {line});
        AppendReportLines(text, test.errorLines, texts::ReportNoErrors, texts::ReportErrors);
    }
    return text;
}

void AppendReportLines(std::string& text, const std::vector<std::string>& lines, std::string_view noneFormat,
                       std::string_view countFormat) {
    // An empty list still leaves one line in the report, and that line's format takes no argument.
    if (lines.empty()) {
        AppendReportLine(text, noneFormat, {});
        return;
    }
    AppendReportLine(text, countFormat, {std::to_string(lines.size())});
    for (const std::string& line : lines) AppendReportLine(text, texts::ReportErrorLine, {line});
}

std::string ReportFileName(const TRunRecord& run) {
    return platform::FormatText(texts::ReportFileNamePattern, {ProgramName, run.startedStamp});
}
