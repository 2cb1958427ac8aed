#pragma once
// The fields of one JSON event line of the command line, as the device tools'
// windows read them (the names and codes stand in engine/EventSchema.h).
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace eventfields {

inline QLatin1String Latin1(std::string_view text) {
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

inline QJsonValue Value(const QJsonObject& object, std::string_view key) { return object.value(Latin1(key)); }

inline QString String(const QJsonObject& object, std::string_view key) { return Value(object, key).toString(); }

// JSON numbers are doubles: exact for byte counts up to 2^53 (8 Pio).
inline std::int64_t Integer(const QJsonValue& value, std::int64_t missing = 0) {
    return value.isDouble() ? static_cast<std::int64_t>(value.toDouble()) : missing;
}

inline std::int64_t Integer(const QJsonObject& object, std::string_view key, std::int64_t missing = 0) {
    return Integer(Value(object, key), missing);
}

// A number, or nothing where the command gave null (unknown) or none.
inline std::optional<std::int64_t> Number(const QJsonObject& object, std::string_view key) {
    const QJsonValue value = Value(object, key);
    if (!value.isDouble()) return std::nullopt;
    return static_cast<std::int64_t>(value.toDouble());
}

}  // namespace eventfields
