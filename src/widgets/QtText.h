#pragma once
// The program's texts are UTF-8 std::string_view tables (the window's, the
// engine's, the platform's): these hand one to a widget as a QString.
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/PlatformTexts.h"

// A table text as a QString.
inline QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A std::string (UTF-8 path or message) as a QString.
inline QString Text(const std::string& text) { return Text(std::string_view(text)); }

// A table text with its "%s" filled in, as a QString.
inline QString Formatted(std::string_view format, std::initializer_list<std::string_view> args) {
    return Text(platform::FormatText(format, args));
}
