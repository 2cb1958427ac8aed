/*
 * Turns one JSON line into a TSurfaceEvent, or into nothing when the line does not qualify. The
 * test's code is checked first, then the event's name decides which fields are filled; the others
 * keep the defaults of the struct. No state is kept from one line to the next, so the order of the
 * events is the caller's concern.
 */
#include "surfacescan/SurfaceEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "devicetools/EventFields.h"
#include "engine/EventSchema.h"

namespace {

namespace events = engine::events;
namespace field = engine::events::field;
namespace name = engine::events::name;

using namespace eventfields;

// Goes from the code to the engine's state, then to the map's. NotYetRead has no case here: it is
// the map's own starting state and cannot come from a line.
std::optional<TRegionState> StateNamed(const QString& code) {
    const std::optional<engine::TSurfaceState> state = events::FromCode<engine::TSurfaceState>(code.toStdString());
    if (!state) return std::nullopt;
    switch (*state) {
        case engine::TSurfaceState::Normal: return TRegionState::Normal;
        case engine::TSurfaceState::Slow: return TRegionState::Slow;
        case engine::TSurfaceState::VerySlow: return TRegionState::VerySlow;
        case engine::TSurfaceState::NotRead: return TRegionState::NotRead;
        case engine::TSurfaceState::Unreadable: return TRegionState::Unreadable;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TSurfaceEvent> ParseSurfaceEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // A line without the surface test's code is dropped before its event name is looked at, as
    // another test may use the same names.
    if (String(object, field::Test) != Latin1(events::Code(engine::TTestId::Surface))) return std::nullopt;
    const QString event = String(object, field::Event);
    TSurfaceEvent parsed;
    // Read before the kind is known, since each kind may carry it; a value that is not a number
    // gives 0.
    parsed.seconds = Value(object, field::Seconds).toDouble();
    if (event == Latin1(name::TestStarted)) {
        parsed.kind = TSurfaceEventKind::TestStarted;
        parsed.path = String(object, field::Path);
        parsed.size = Integer(object, field::Size);
        parsed.logicalSector = Integer(object, field::LogicalSector);
    } else if (event == Latin1(name::Region)) {
        const std::optional<TRegionState> state = StateNamed(String(object, field::State));
        // Refuses the whole event rather than let the default, Normal, colour a region whose state
        // is unknown.
        if (!state) return std::nullopt;
        parsed.kind = TSurfaceEventKind::Region;
        parsed.offset = Integer(object, field::Offset);
        parsed.length = Integer(object, field::Length);
        parsed.state = *state;
    } else if (event == Latin1(name::Speed)) {
        // Speeds measured in another step of the scan are left out.
        if (String(object, field::Step) != Latin1(events::Code(engine::TStep::ScanningSurface))) return std::nullopt;
        parsed.kind = TSurfaceEventKind::Speed;
        parsed.offset = Integer(object, field::From);
        // The line gives two ends, the struct a start and a length: from 1048576 to 3145728
        // becomes offset 1048576, length 2097152.
        parsed.length = Integer(object, field::To) - parsed.offset;
        parsed.bytesPerSecond = Integer(object, field::BytesPerSecond);
    } else if (event == Latin1(name::Progress)) {
        parsed.kind = TSurfaceEventKind::Progress;
        parsed.done = Integer(object, field::Done);
        parsed.total = Integer(object, field::Total);
    } else if (event == Latin1(name::Error)) {
        parsed.kind = TSurfaceEventKind::Error;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Summary)) {
        parsed.kind = TSurfaceEventKind::Summary;
        parsed.result = String(object, field::Result);
        parsed.bytesRead = Integer(object, field::BytesRead);
        parsed.unreadableBytes = Integer(object, field::UnreadableBytes);
        parsed.notReadBytes = Integer(object, field::NotReadBytes);
        parsed.bytesPerSecond = Integer(object, field::BytesPerSecond);
        parsed.text = String(object, field::Text);
    } else {
        return std::nullopt;
    }
    return parsed;
}
