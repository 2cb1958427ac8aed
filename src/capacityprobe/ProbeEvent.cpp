#include "capacityprobe/ProbeEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// JSON numbers are doubles: exact for byte counts up to 2^53 (8 Pio).
std::int64_t Integer(const QJsonObject& object, const char* key, std::int64_t missing = 0) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? static_cast<std::int64_t>(value.toDouble()) : missing;
}

QString String(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

std::optional<TProbeCellState> StateNamed(const QString& name) {
    if (name == QLatin1String("kept")) return TProbeCellState::Kept;
    if (name == QLatin1String("overwritten")) return TProbeCellState::Overwritten;
    if (name == QLatin1String("lost")) return TProbeCellState::Lost;
    if (name == QLatin1String("unreadable")) return TProbeCellState::Unreadable;
    return std::nullopt;
}

}  // namespace

std::optional<TProbeEvent> ParseProbeEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (String(object, "test") != QLatin1String("capacity")) return std::nullopt;
    const QString name = String(object, "event");
    TProbeEvent event;
    if (name == QLatin1String("test_started")) {
        event.kind = TProbeEventKind::TestStarted;
        event.path = String(object, "path");
        event.size = Integer(object, "size");
        event.logicalSector = Integer(object, "logical_sector");
        event.placeBytes = Integer(object, "place_bytes");
        event.places = Integer(object, "places");
        event.journal = String(object, "journal");
    } else if (name == QLatin1String("step")) {
        event.kind = TProbeEventKind::Step;
        event.step = String(object, "step");
    } else if (name == QLatin1String("probe")) {
        const std::optional<TProbeCellState> state = StateNamed(String(object, "state"));
        if (!state) return std::nullopt;
        event.kind = TProbeEventKind::Probe;
        event.offset = Integer(object, "offset");
        event.length = Integer(object, "length");
        event.state = *state;
        event.round = static_cast<int>(Integer(object, "round", 1));
    } else if (name == QLatin1String("error") || name == QLatin1String("notice")) {
        event.kind = name == QLatin1String("error") ? TProbeEventKind::Error : TProbeEventKind::Notice;
        event.line = String(object, "line");
    } else if (name == QLatin1String("summary")) {
        event.kind = TProbeEventKind::Summary;
        event.result = String(object, "result");
        event.verdict = String(object, "verdict");  // null without a result: empty
        event.realCapacity = Integer(object, "real_capacity_bytes");
        event.claimed = Integer(object, "claimed_bytes");
        event.lastGoodSector = Integer(object, "last_good_sector", -1);
        event.places = Integer(object, "places");
        event.seconds = object.value(QLatin1String("seconds")).toDouble();
        event.text = String(object, "text");
    } else {
        return std::nullopt;
    }
    return event;
}
