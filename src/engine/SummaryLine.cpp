/*
 * Builds the one-line result of a finished test from its outcome and figures. Sizes, durations and
 * rates are formatted first, then set into a text chosen by the kind of test.
 */
#include "engine/SummaryLine.h"

#include "engine/EngineTexts.h"
#include "engine/OutcomeText.h"
#include "engine/speed/SpeedTexts.h"
#include "engine/surface/SurfaceTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace engine {

std::string SummaryLine(TTestId test, TOutcome outcome, const TTestFigures& figures) {
    const std::int64_t ms = figures.milliseconds;
    const std::int64_t moved = figures.bytesRead + figures.bytesWritten;
    // Multiplying before dividing keeps runs under a second meaningful: 3,000,000 bytes in 1500 ms
    // give 2,000,000 a second. A time of 0 gives a rate of 0 instead of a division by zero.
    const std::string rate = FormatByteSize(ms > 0 ? moved * 1000 / ms : 0);
    // Every other test id takes the free-space wording below, whose rate counts bytes written and
    // read together.
    if (test == TTestId::FileAnalysis) {
        return platform::FormatText(texts::AnalysisSummary,
                                    {texts::AnalysisName, OutcomeText(outcome), std::to_string(figures.files),
                                     FormatByteSize(figures.bytesRead), FormatDuration(ms), rate});
    }
    const std::string summary = platform::FormatText(
        texts::FreeSpaceSummary, {texts::FreeSpaceName, OutcomeText(outcome), FormatByteSize(figures.bytesWritten),
                                  FormatByteSize(figures.bytesRead), FormatDuration(ms), rate});
    // A negative slowestWrite means there is no figure to show; 0 is still shown. Otherwise the
    // finished summary becomes the first part of a longer text.
    if (figures.slowestWrite < 0) return summary;
    return platform::FormatText(texts::SlowestWriteSummary, {summary, FormatByteSize(figures.slowestWrite)});
}

namespace {

// Nothing unreadable reads "0 octet(s)", not "0.00 octet(s)": an exact count, not a measure.
std::string BytesOrNone(std::int64_t bytes) { return bytes == 0 ? std::string("0 ") + std::string(SizeUnits[0]) : FormatByteSize(bytes); }

}  // namespace

// The rate counts only bytes read, so unreadable and skipped stretches add nothing to it, though
// the time spent on them is in the total.
std::string SurfaceSummaryLine(TOutcome outcome, const TSurfaceFigures& figures) {
    const std::int64_t ms = figures.milliseconds;
    return platform::FormatText(texts::SurfaceSummary,
                                {texts::SurfaceName, OutcomeText(outcome), FormatByteSize(figures.bytesRead),
                                 FormatDuration(ms), FormatByteSize(ms > 0 ? figures.bytesRead * 1000 / ms : 0),
                                 BytesOrNone(figures.unreadable), BytesOrNone(figures.notRead)});
}

}  // namespace engine
