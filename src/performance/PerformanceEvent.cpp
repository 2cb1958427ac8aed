#include "performance/PerformanceEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "engine/EventSchema.h"

namespace {

namespace events = engine::events;
namespace field = engine::events::field;
namespace name = engine::events::name;

QLatin1String Latin1(std::string_view text) { return QLatin1String(text.data(), static_cast<qsizetype>(text.size())); }
QJsonValue Value(const QJsonObject& object, std::string_view key) { return object.value(Latin1(key)); }
QString String(const QJsonObject& object, std::string_view key) { return Value(object, key).toString(); }
std::int64_t Integer(const QJsonObject& object, std::string_view key) {
    return static_cast<std::int64_t>(Value(object, key).toDouble());
}

}  // namespace

std::optional<TPerformanceEvent> ParsePerformanceEvent(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (String(object, field::Test) != QLatin1String("performance")) return std::nullopt;
    const QString event = String(object, field::Event);
    TPerformanceEvent parsed;
    parsed.seconds = Value(object, field::Seconds).toDouble();
    if (event == Latin1(name::TestStarted)) {
        parsed.kind = TPerformanceEventKind::TestStarted;
        parsed.path = String(object, field::Path);
        parsed.size = Integer(object, field::Size);
    } else if (event == Latin1(name::Error)) {
        parsed.kind = TPerformanceEventKind::Error;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Notice)) {
        parsed.kind = TPerformanceEventKind::Notice;
        parsed.line = String(object, field::Line);
    } else if (event == Latin1(name::Summary)) {
        parsed.kind = TPerformanceEventKind::Summary;
        parsed.result = String(object, field::Result);
        parsed.text = String(object, field::Text);
    } else {
        return std::nullopt;
    }
    return parsed;
}
