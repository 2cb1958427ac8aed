#pragma once
// One event of the command line's scan, as it writes it on standard output
// with --json, one object a line: what the scan window shows.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Ordered from the best to the worst: a cell of the map shows the worst state
// of the regions read there. A cell no region reached yet is not yet read.
enum class TRegionState { NotYetRead, Normal, Slow, VerySlow, NotRead, Unreadable };
inline constexpr int RegionStateCount = 6;

enum class TSurfaceEventKind { TestStarted, Region, Speed, Progress, Error, Summary };

struct TSurfaceEvent {
    TSurfaceEventKind kind = TSurfaceEventKind::Progress;
    // test_started
    QString path;
    std::int64_t size = 0;
    std::int64_t logicalSector = 0;
    // region; speed (from, to)
    std::int64_t offset = 0;
    std::int64_t length = 0;
    TRegionState state = TRegionState::Normal;
    // progress (done of total); speed and summary (bytes per second)
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t bytesPerSecond = 0;
    double seconds = 0;
    // error: the line as the list shows it
    QString line;
    // summary
    QString result;  // the code of an engine::TOutcome (engine/EventSchema.h)
    std::int64_t bytesRead = 0;
    std::int64_t unreadableBytes = 0;
    std::int64_t notReadBytes = 0;
    QString text;
};

// The event a line holds; nothing for a line that is not one of the scan's
// events (another test's, a malformed line, an unknown state).
std::optional<TSurfaceEvent> ParseSurfaceEvent(const QByteArray& line);
