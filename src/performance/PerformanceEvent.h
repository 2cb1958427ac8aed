#pragma once
// One event of the command line's benchmark, as it writes it on standard
// output with --json, one object a line: what the performance window shows.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "performance/PerformanceGrid.h"

enum class TPerformanceEventKind { TestStarted, Preparing, Measuring, Figure, Classes, Error, Notice, Summary };

struct TPerformanceEvent {
    TPerformanceEventKind kind = TPerformanceEventKind::Notice;
    // perf_target: the test file or the device, the span measured (shrunk to the drive's room if
    // need be), the runs of each cell and their length
    QString path;
    std::int64_t size = 0;
    bool readOnly = false;
    double runSeconds = 0;
    // the test file written whole before it is measured (its step, then its progress: done of total)
    std::int64_t done = 0;
    std::int64_t total = 0;
    // perf_run (the cell under way, of engine::GridCells, and its run from 1) and perf_cell
    int cell = 0;
    int run = 0;
    int runs = 0;
    TGridFigure figure;
    // perf_verdict: the card's classes, a line each (C/U/V, then A1/A2)
    QStringList classLines;
    // error and notice: the line as the list shows it
    QString line;
    // summary
    QString result;  // the code of an engine::TOutcome (engine/EventSchema.h)
    QString text;
    double seconds = 0;
};

// The event a line holds; nothing for a line that is not one of the benchmark's
// events (another test's, a malformed line, an unknown cell).
std::optional<TPerformanceEvent> ParsePerformanceEvent(const QByteArray& line);
