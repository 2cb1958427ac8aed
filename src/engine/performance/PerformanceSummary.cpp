/*
 * Words one cell's result and the closing summary from templates. CellLine takes the row's name
 * from the grid and its figures from the event, so cell.cell must be a valid index into GridCells.
 */
#include "engine/performance/PerformanceSummary.h"

#include "engine/OutcomeText.h"
#include "engine/performance/FigureText.h"
#include "engine/performance/PerformanceGrid.h"
#include "engine/performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/DurationText.h"

namespace engine {

std::string CellLine(const TPerformanceCell& cell) {
    // Looked up without a range check: the index must lie between 0 and GridCellCount - 1.
    const TGridCell& grid = GridCells[static_cast<std::size_t>(cell.cell)];
    const std::string name = platform::FormatText(
        texts::PerformanceCell, {grid.label, grid.write ? texts::PerformanceWrite : texts::PerformanceRead});
    switch (cell.state) {
        case TCellState::Measured:
            return platform::FormatText(texts::CellFigures,
                                        {name, DecimalRateText(cell.bytesPerSecond), CountText(cell.iops),
                                         LatencyText(cell.meanLatency), LatencyText(cell.p99Latency)});
        // The speeds are left out here even if the event carries some, because wrong data makes
        // them meaningless.
        case TCellState::WrongData: return platform::FormatText(texts::CellDiscarded, {name});
        // Leaves the switch for the final return, which also serves a state outside the
        // enumeration.
        case TCellState::NotMeasured: break;
    }
    return platform::FormatText(texts::CellNotMeasured, {name});
}

std::string PerformanceSummaryLine(TOutcome outcome, int cellsMeasured, int cellsPlanned, std::int64_t milliseconds) {
    return platform::FormatText(texts::PerformanceSummary,
                                {texts::PerformanceName, OutcomeText(outcome), std::to_string(cellsMeasured),
                                 std::to_string(cellsPlanned), FormatDuration(milliseconds)});
}

}  // namespace engine
