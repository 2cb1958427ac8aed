#pragma once
// The grid the window shows and the report keeps: the engine's eight cells
// (engine/performance/PerformanceGrid.h), four patterns in rows, read and
// written in columns. A figure is its rate, IOPS, mean and 99th percentile
// latency, or flagged (the data read back was not what was written: a cache
// or a drive that lied), which is no speed. As text (the window's cells, the
// report's table) and as CSV.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/performance/PerformanceGrid.h"

enum class TGridSide { Read, Write };
inline constexpr int GridRowCount = engine::GridCellCount / 2;

struct TGridFigure {
    enum class TState { NotYet, Measured, Flagged, NotMeasured };
    TState state = TState::NotYet;
    std::int64_t bytesPerSecond = 0;
    std::int64_t iops = 0;
    std::int64_t meanLatencyNs = 0;
    std::int64_t p99LatencyNs = 0;
    std::int64_t wrongSectors = 0;  // flagged: the sectors read back wrong
};

// The engine's cell of a row (0: SEQ1M Q8 ... 3: RND4K Q1) and side.
inline int GridCell(int row, TGridSide side) { return row + (side == TGridSide::Write ? GridRowCount : 0); }

struct TPerformanceGrid {
    std::array<TGridFigure, engine::GridCellCount> figures;
};

std::string_view GridRowName(int row);
std::string_view GridSideName(TGridSide side);
// "512.30 Mo/s\n125 075 IOPS\nmoy. 63.9 µs, p99 120.0 µs"; a flagged figure says it is no speed;
// "—" before it is measured.
std::string GridFigureText(const TGridFigure& figure);
// The grid as a text table, a line a figure, for the report.
std::string GridTableText(const TPerformanceGrid& grid);
// The grid as CSV: a header line, then one line a figure, in the engine's order.
std::string GridCsv(const TPerformanceGrid& grid);
