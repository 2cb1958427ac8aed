#include "engine/SummaryLine.h"

#include "engine/EngineTexts.h"
#include "engine/OutcomeText.h"
#include "engine/SpeedTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"

namespace engine {

std::string SummaryLine(TTestId test, TOutcome outcome, const TTestFigures& figures) {
    const std::int64_t ms = figures.milliseconds;
    const std::int64_t moved = figures.bytesRead + figures.bytesWritten;
    const std::string rate = FormatByteSize(ms > 0 ? moved * 1000 / ms : 0);
    if (test == TTestId::FileAnalysis) {
        return platform::FormatText(texts::AnalysisSummary,
                                    {texts::AnalysisName, OutcomeText(outcome), std::to_string(figures.files),
                                     FormatByteSize(figures.bytesRead), FormatDuration(ms), rate});
    }
    const std::string summary = platform::FormatText(
        texts::FreeSpaceSummary, {texts::FreeSpaceName, OutcomeText(outcome), FormatByteSize(figures.bytesWritten),
                                  FormatByteSize(figures.bytesRead), FormatDuration(ms), rate});
    if (figures.slowestWrite < 0) return summary;
    return platform::FormatText(texts::SlowestWriteSummary, {summary, FormatByteSize(figures.slowestWrite)});
}

}  // namespace engine
