/*
 * Turns benchmark figures into text for the window, the report and the CSV. GridFigureText makes
 * the text of one cell, several lines when there is something to say, and GridTableText reuses it
 * with the line breaks flattened. GridCsv goes back to the raw numbers instead, so a change to the
 * cell's wording leaves the CSV as it was. Nothing here keeps state; cells are numbered as
 * GridCell does, reads first, then writes.
 */
#include "performance/PerformanceGrid.h"

#include "engine/performance/FigureText.h"
#include "performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/tSysUtils.h"

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(std::string_view text) {
    // A plain field goes out as it is. Otherwise it is wrapped in quotes and each quote inside is
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A cell still waiting and one the run never reached give the same code.
std::string_view StateCode(TGridFigure::TState state) {
    switch (state) {
        case TGridFigure::TState::Measured: return "mesure";
        case TGridFigure::TState::Flagged: return "ecarte";
        case TGridFigure::TState::NotMeasured:
        case TGridFigure::TState::NotYet: break;
    }
    return "non_mesure";
}

}  // namespace

// The row is not checked: it must lie from 0 to GridRowCount - 1. The label comes from the read
// half, and serves the write cell of the row as well.
std::string_view GridRowName(int row) { return engine::GridCells[static_cast<std::size_t>(row)].label; }

std::string_view GridSideName(TGridSide side) {
    return side == TGridSide::Read ? texts::PerformanceColumnRead : texts::PerformanceColumnWrite;
}

std::string GridFigureText(const TGridFigure& figure) {
    switch (figure.state) {
        case TGridFigure::TState::NotYet: return std::string(texts::PerformanceCellNotYet);
        case TGridFigure::TState::NotMeasured: return std::string(texts::PerformanceCellNotMeasured);
        case TGridFigure::TState::Flagged:
            return platform::FormatText(texts::PerformanceCellFlagged, {engine::CountText(figure.wrongSectors)});
        case TGridFigure::TState::Measured: break;
    }
    // Only a measured figure gets here; the other states returned above, so their zero numbers are
    // never shown as a speed.
    return engine::DecimalRateText(figure.bytesPerSecond) + '\n' +
           platform::FormatText(texts::PerformanceCellIops, {engine::CountText(figure.iops)}) + '\n' +
           platform::FormatText(texts::PerformanceCellLatency,
                                {engine::LatencyText(figure.meanLatencyNs), engine::LatencyText(figure.p99LatencyNs)});
}

std::string GridTableText(const TPerformanceGrid& grid) {
    std::string text;
    for (const TGridSide side : {TGridSide::Read, TGridSide::Write}) {
        for (int row = 0; row < GridRowCount; ++row) {
            std::string figure;
            // One line a figure in the table: each line break of the cell's text becomes a comma
            // and a space.
            for (const char c : GridFigureText(grid.figures[static_cast<std::size_t>(GridCell(row, side))]))
                figure += c == '\n' ? std::string(", ") : std::string(1, c);
            text += platform::FormatText(texts::PerformanceReportFigure, {GridRowName(row), GridSideName(side), figure});
            text += '\n';
        }
    }
    return text;
}

std::string GridCsv(const TPerformanceGrid& grid) {
    std::string csv = std::string(texts::PerformanceCsvHeader) + '\n';
    for (int cell = 0; cell < engine::GridCellCount; ++cell) {
        const TGridFigure& figure = grid.figures[static_cast<std::size_t>(cell)];
        const engine::TGridCell& pattern = engine::GridCells[static_cast<std::size_t>(cell)];
        csv += CsvField(pattern.code);
        csv += ',' + std::to_string(pattern.blockBytes) + ',' + std::to_string(pattern.depth) + ',';
        csv += pattern.write ? "write" : "read";
        csv += ',';
        csv += StateCode(figure.state);
        // Bytes a second become millions (512300000 gives 512.3) and nanoseconds become
        // microseconds (63900 gives 63.9). A figure in another state leaves the four fields empty,
        // which keeps the nine columns of the header.
        if (figure.state == TGridFigure::TState::Measured)
            csv += ',' + FloatToFixed(2, static_cast<double>(figure.bytesPerSecond) / 1e6) + ',' +
                   std::to_string(figure.iops) + ',' + FloatToFixed(1, static_cast<double>(figure.meanLatencyNs) / 1e3) +
                   ',' + FloatToFixed(1, static_cast<double>(figure.p99LatencyNs) / 1e3);
        else
            csv += ",,,,";
        csv += '\n';
    }
    return csv;
}
