#pragma once
// One event of the command line's capacity probe or restore, as it writes it
// on standard output with --json, one object a line: what the probe window shows.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "engine/EventSchema.h"

// Ordered from the best to the worst: a cell of the map shows the worst state
// of its places. A cell with no place keeps the ground; one whose places are
// still to be read back is not yet probed.
enum class TProbeCellState { NoPlace, NotYetProbed, Kept, Overwritten, Lost, Unreadable };
inline constexpr int ProbeCellStateCount = 6;

enum class TProbeEventKind { TestStarted, RoundPlanned, Step, Probe, Error, Notice, Summary };

struct TProbeEvent {
    TProbeEventKind kind = TProbeEventKind::Step;
    // test_started
    QString path;
    std::int64_t size = 0;
    std::int64_t logicalSector = 0;
    std::int64_t placeBytes = 0;
    std::int64_t places = 0;  // of the first round; round_planned: of its round; the summary's: read back in all
    QString journal;
    // round_planned: the round's places (round below)
    engine::events::TPlacePlan plan;
    // step: the code of an engine::TProbePhase
    QString step;
    // probe
    std::int64_t offset = 0;
    std::int64_t length = 0;
    TProbeCellState state = TProbeCellState::Kept;
    int round = 1;  // also round_planned's
    // error, notice: the line as the list shows it
    QString line;
    // summary
    QString result;   // the code of an engine::TOutcome
    QString verdict;  // the code of an engine::TProbeVerdict; empty without a result
    std::int64_t realCapacity = 0;
    std::int64_t claimed = 0;
    std::int64_t lastGoodSector = -1;
    double seconds = 0;
    QString text;
};

// The event a line holds; nothing for a line that is not one of the probe's
// events (another test's, a malformed line, an unknown state).
std::optional<TProbeEvent> ParseProbeEvent(const QByteArray& line);
