#include "cli/JsonLine.h"

#include <cstdio>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence that starts `text` at `i`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    std::uint32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out += "\\ufffd";
        }
        ++i;
    }
    return out + "\"";
}

TJsonLine& TJsonLine::Key(std::string_view key) {
    if (FText.size() > 1) FText += ',';
    FText += JsonString(key);
    FText += ':';
    return *this;
}

TJsonLine& TJsonLine::Add(std::string_view key, std::string_view text) {
    Key(key).FText += JsonString(text);
    return *this;
}

TJsonLine& TJsonLine::Add(std::string_view key, std::int64_t number) {
    Key(key).FText += std::to_string(number);
    return *this;
}

TJsonLine& TJsonLine::Add(std::string_view key, bool flag) {
    Key(key).FText += flag ? "true" : "false";
    return *this;
}

TJsonLine& TJsonLine::AddSeconds(std::string_view key, std::int64_t milliseconds) {
    // Three decimals from the integer, so no locale can turn the point into a comma.
    std::string text = std::to_string(milliseconds / 1000) + ".";
    const std::string fraction = std::to_string(1000 + milliseconds % 1000);
    Key(key).FText += text + fraction.substr(1);
    return *this;
}

}  // namespace cli
