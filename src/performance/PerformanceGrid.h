#pragma once
// The grid the window shows and the report keeps: four patterns (sequential
// 1 MiB at depth 8 and 1, random 4 KiB at depth 32 and 1), each read and
// written; a figure is its rate, IOPS, mean and 99th percentile latency, or
// flagged (the data that came back was not what was written: a cache or a
// drive that lied), with the reason. As text (the window's cells, the report's
// table) and as CSV.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TGridRow { SeqQ8, SeqQ1, RandQ32, RandQ1 };
enum class TGridSide { Read, Write };
inline constexpr std::size_t GridRowCount = 4;

struct TGridFigure {
    bool measured = false;
    double bytesPerSecond = 0;
    double iops = 0;
    double meanLatencyUs = 0;
    double p99LatencyUs = 0;
    bool flagged = false;
    std::string flagReason;
};

struct TPerformanceGrid {
    std::array<TGridFigure, 2 * GridRowCount> figures;

    TGridFigure& At(TGridRow row, TGridSide side) { return figures[Index(row, side)]; }
    const TGridFigure& At(TGridRow row, TGridSide side) const { return figures[Index(row, side)]; }
    // Every figure of the sides run (only the reads for a device) measured or flagged.
    bool Complete(bool writes) const;

private:
    static std::size_t Index(TGridRow row, TGridSide side) {
        return static_cast<std::size_t>(row) * 2 + (side == TGridSide::Write ? 1 : 0);
    }
};

inline constexpr std::array<TGridRow, GridRowCount> GridRows{TGridRow::SeqQ8, TGridRow::SeqQ1, TGridRow::RandQ32,
                                                            TGridRow::RandQ1};

std::string_view GridRowName(TGridRow row);
std::string_view GridSideName(TGridSide side);
// "512.30 Mo/s\n125 075 IOPS\nmoy. 63.9 µs, p99 120.0 µs"; a flagged figure says so first; "—" before it is measured.
std::string GridFigureText(const TGridFigure& figure);
// The grid as a text table, a line a row, for the report.
std::string GridTableText(const TPerformanceGrid& grid);
// The grid as CSV: a header line, then one line a figure.
std::string GridCsv(const TPerformanceGrid& grid);
