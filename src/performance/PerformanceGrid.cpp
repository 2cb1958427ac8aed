#include "performance/PerformanceGrid.h"

#include <cmath>

#include "performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/tSysUtils.h"

namespace {

// 1 MB = 10^6 bytes, as the benchmarks people compare with count it.
std::string Rate(double bytesPerSecond) { return FloatToFixed(2, bytesPerSecond / 1e6) + " MB/s"; }
std::string Iops(double iops) { return FloatToFixed(0, iops) + " IOPS"; }
std::string Microseconds(double us) { return FloatToFixed(1, us) + " µs"; }

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The figure on one line: "512.30 MB/s, 488 IOPS, moy. 16376.0 µs, p99 20000.0 µs".
std::string FigureLine(const TGridFigure& figure) {
    std::string line;
    for (const char c : GridFigureText(figure)) line += c == '\n' ? std::string(", ") : std::string(1, c);
    return line;
}

}  // namespace

bool TPerformanceGrid::Complete(bool writes) const {
    for (const TGridRow row : GridRows) {
        if (!At(row, TGridSide::Read).measured) return false;
        if (writes && !At(row, TGridSide::Write).measured) return false;
    }
    return true;
}

std::string_view GridRowName(TGridRow row) {
    switch (row) {
        case TGridRow::SeqQ8: return texts::PerformanceRowSeqQ8;
        case TGridRow::SeqQ1: return texts::PerformanceRowSeqQ1;
        case TGridRow::RandQ32: return texts::PerformanceRowRandQ32;
        case TGridRow::RandQ1: return texts::PerformanceRowRandQ1;
    }
    return {};
}

std::string_view GridSideName(TGridSide side) {
    return side == TGridSide::Read ? texts::PerformanceColumnRead : texts::PerformanceColumnWrite;
}

std::string GridFigureText(const TGridFigure& figure) {
    if (!figure.measured) return std::string(texts::PerformanceCellNotYet);
    std::string text;
    if (figure.flagged) text = platform::FormatText(texts::PerformanceCellFlagged, {figure.flagReason}) + '\n';
    text += Rate(figure.bytesPerSecond) + '\n' + Iops(figure.iops) + '\n' +
            platform::FormatText(texts::PerformanceCellLatency,
                                 {Microseconds(figure.meanLatencyUs), Microseconds(figure.p99LatencyUs)});
    return text;
}

std::string GridTableText(const TPerformanceGrid& grid) {
    std::string text;
    for (const TGridRow row : GridRows) {
        for (const TGridSide side : {TGridSide::Read, TGridSide::Write}) {
            text += "  ";
            text += GridRowName(row);
            text += ", ";
            text += GridSideName(side);
            text += " : ";
            text += FigureLine(grid.At(row, side));
            text += '\n';
        }
    }
    return text;
}

std::string GridCsv(const TPerformanceGrid& grid) {
    std::string csv = std::string(texts::PerformanceCsvHeader) + '\n';
    for (const TGridRow row : GridRows) {
        for (const TGridSide side : {TGridSide::Read, TGridSide::Write}) {
            const TGridFigure& figure = grid.At(row, side);
            csv += CsvField(GridRowName(row)) + ',' + CsvField(GridSideName(side)) + ',';
            if (figure.measured)
                csv += FloatToFixed(2, figure.bytesPerSecond / 1e6) + ',' + FloatToFixed(0, figure.iops) + ',' +
                       FloatToFixed(1, figure.meanLatencyUs) + ',' + FloatToFixed(1, figure.p99LatencyUs) + ',' +
                       CsvField(figure.flagged ? figure.flagReason : std::string());
            else
                csv += ",,,,";
            csv += '\n';
        }
    }
    return csv;
}
