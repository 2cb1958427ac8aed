/*
 * Turns one line of JSON into a TProbeEvent, or into nothing when the line is not a capacity event
 * it knows. The line has to be an object and carry the capacity test's code before its event name
 * picks the branch that copies the fields. Each branch fills the fields of its own kind and leaves
 * the others at the struct's defaults, so a reader has to look at kind first.
 */
#include "capacityprobe/ProbeEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "devicetools/EventFields.h"

namespace {

namespace events = engine::events;
namespace field = engine::events::field;
namespace name = engine::events::name;

using namespace eventfields;

// Goes from the engine's text code to its enum, then to the map's enum. The result is one of the
// four read-back states: NoPlace and NotYetProbed come from the map itself and cannot arrive in an
// event.
std::optional<TProbeCellState> StateNamed(const QString& code) {
    const std::optional<engine::TPlaceState> state = events::FromCode<engine::TPlaceState>(code.toStdString());
    if (!state) return std::nullopt;
    switch (*state) {
        case engine::TPlaceState::Kept: return TProbeCellState::Kept;
        case engine::TPlaceState::Overwritten: return TProbeCellState::Overwritten;
        case engine::TPlaceState::Lost: return TProbeCellState::Lost;
        case engine::TPlaceState::Unreadable: return TProbeCellState::Unreadable;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TProbeEvent> ParseProbeEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Malformed JSON gives a null document, which fails this test as an array does.
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (String(object, field::Test) != Latin1(events::Code(engine::TTestId::Capacity))) return std::nullopt;
    const QString event = String(object, field::Event);
    TProbeEvent parsed;
    if (event == Latin1(name::TestStarted)) {
        parsed.kind = TProbeEventKind::TestStarted;
        parsed.path = String(object, field::Path);
        parsed.size = Integer(object, field::Size);
        parsed.logicalSector = Integer(object, field::LogicalSector);
        parsed.placeBytes = Integer(object, field::PlaceBytes);
        parsed.places = Integer(object, field::Places);
        parsed.journal = String(object, field::Journal);
    } else if (event == Latin1(name::RoundPlanned)) {
        parsed.kind = TProbeEventKind::RoundPlanned;
        // Rounds count from 1, so a missing number is read as the first round, matching the
        // struct's default.
        parsed.round = static_cast<int>(Integer(object, field::Round, 1));
        parsed.places = Integer(object, field::Places);
        parsed.plan.gridStart = Integer(object, field::GridStart);
        parsed.plan.gridStep = Integer(object, field::GridStep);
        parsed.plan.gridCount = Integer(object, field::GridCount);
        // A value that is not an array gives an empty one, so a round described by its grid alone
        // leaves offsets empty. Elements that are not numbers are skipped without dropping the
        // event.
        for (const QJsonValue offset : Value(object, field::Offsets).toArray())
            if (offset.isDouble()) parsed.plan.offsets.push_back(Integer(offset));
    } else if (event == Latin1(name::Step)) {
        parsed.kind = TProbeEventKind::Step;
        parsed.step = String(object, field::Step);
    } else if (event == Latin1(name::Probe)) {
        const std::optional<TProbeCellState> state = StateNamed(String(object, field::State));
        // The whole event is dropped on an unknown state. Going on would leave state at its
        // default, Kept, and show the place as good.
        if (!state) return std::nullopt;
        parsed.kind = TProbeEventKind::Probe;
        parsed.offset = Integer(object, field::Offset);
        parsed.length = Integer(object, field::Length);
        parsed.state = *state;
        parsed.round = static_cast<int>(Integer(object, field::Round, 1));
    } else if (event == Latin1(name::Error) || event == Latin1(name::Notice)) {
        // Both carry a single line of text and differ in kind alone.
        parsed.kind = event == Latin1(name::Error) ? TProbeEventKind::Error : TProbeEventKind::Notice;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Summary)) {
        parsed.kind = TProbeEventKind::Summary;
        parsed.result = String(object, field::Result);
        parsed.verdict = String(object, field::Verdict);  // null without a result: empty
        parsed.realCapacity = Integer(object, field::RealCapacityBytes);
        parsed.claimed = Integer(object, field::ClaimedBytes);
        // The fallback is -1 because 0 is a real sector number: it tells "no good sector given"
        // from "sector 0 is the last good one".
        parsed.lastGoodSector = Integer(object, field::LastGoodSector, -1);
        parsed.places = Integer(object, field::Places);
        parsed.seconds = Value(object, field::Seconds).toDouble();
        parsed.text = String(object, field::Text);
    } else {
        return std::nullopt;
    }
    return parsed;
}
