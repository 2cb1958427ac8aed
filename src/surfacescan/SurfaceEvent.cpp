#include "surfacescan/SurfaceEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// JSON numbers are doubles: exact for byte counts up to 2^53 (8 Pio).
std::int64_t Integer(const QJsonObject& object, const char* key) {
    return static_cast<std::int64_t>(object.value(QLatin1String(key)).toDouble());
}

std::optional<TRegionState> StateNamed(const QString& name) {
    if (name == QLatin1String("normal")) return TRegionState::Normal;
    if (name == QLatin1String("slow")) return TRegionState::Slow;
    if (name == QLatin1String("very_slow")) return TRegionState::VerySlow;
    if (name == QLatin1String("unreadable")) return TRegionState::Unreadable;
    if (name == QLatin1String("not_read")) return TRegionState::NotRead;
    return std::nullopt;
}

}  // namespace

std::optional<TSurfaceEvent> ParseSurfaceEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("test")).toString() != QLatin1String("surface")) return std::nullopt;
    const QString name = object.value(QLatin1String("event")).toString();
    TSurfaceEvent event;
    event.seconds = object.value(QLatin1String("seconds")).toDouble();
    if (name == QLatin1String("test_started")) {
        event.kind = TSurfaceEventKind::TestStarted;
        event.path = object.value(QLatin1String("path")).toString();
        event.size = Integer(object, "size");
        event.logicalSector = Integer(object, "logical_sector");
    } else if (name == QLatin1String("region")) {
        const std::optional<TRegionState> state = StateNamed(object.value(QLatin1String("state")).toString());
        if (!state) return std::nullopt;
        event.kind = TSurfaceEventKind::Region;
        event.offset = Integer(object, "offset");
        event.length = Integer(object, "length");
        event.state = *state;
    } else if (name == QLatin1String("speed")) {
        if (object.value(QLatin1String("step")).toString() != QLatin1String("surface")) return std::nullopt;
        event.kind = TSurfaceEventKind::Speed;
        event.offset = Integer(object, "from");
        event.length = Integer(object, "to") - event.offset;
        event.bytesPerSecond = Integer(object, "bytes_per_second");
    } else if (name == QLatin1String("progress")) {
        event.kind = TSurfaceEventKind::Progress;
        event.done = Integer(object, "done");
        event.total = Integer(object, "total");
    } else if (name == QLatin1String("error")) {
        event.kind = TSurfaceEventKind::Error;
        event.line = object.value(QLatin1String("line")).toString();
    } else if (name == QLatin1String("summary")) {
        event.kind = TSurfaceEventKind::Summary;
        event.result = object.value(QLatin1String("result")).toString();
        event.bytesRead = Integer(object, "bytes_read");
        event.unreadableBytes = Integer(object, "unreadable_bytes");
        event.notReadBytes = Integer(object, "not_read_bytes");
        event.bytesPerSecond = Integer(object, "bytes_per_second");
        event.text = object.value(QLatin1String("text")).toString();
    } else {
        return std::nullopt;
    }
    return event;
}
