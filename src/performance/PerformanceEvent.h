#pragma once
// One event of the command line's benchmark, as it writes it on standard
// output with --json, one object a line: what the performance window shows.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "performance/PerformanceGrid.h"

enum class TPerformanceEventKind { TestStarted, Measuring, Figure, Classes, Error, Notice, Summary };

struct TPerformanceEvent {
    TPerformanceEventKind kind = TPerformanceEventKind::Notice;
    // test_started: the path, the test size as it runs (shrunk to the drive's room if need be)
    QString path;
    std::int64_t size = 0;
    // measuring (the cell under way, engine::GridCells, and its run) and figure
    int cell = 0;
    int run = 0;
    int runs = 0;
    TGridFigure figure;
    // classes: the verdict's lines, as the command line writes them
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
