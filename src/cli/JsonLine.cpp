/*
 * Builds a JSON object as text, appended field by field to one string that starts as an opening
 * brace. Each adder goes through Key, which writes the comma, the name and the colon, and must
 * then append exactly one value. Names and text values pass through JsonString, so no quote or
 * control character in them can break the line.
 */
#include "cli/JsonLine.h"

#include <cstdio>

#include "utils/VisibleText.h"

namespace cli {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += EscapedByte("\\u%04x", c);
        } else if (length == 0) {
            // Not UTF-8: the byte as a lone low surrogate, as Python's
            // "surrogateescape" reads it, so that the name's bytes come back.
            out += EscapedByte("\\udc%02x", c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += EscapedByte("\\u%04x", static_cast<unsigned char>(text[i + 1]));  // C1 controls, for a terminal's sake
        } else {
            out.append(text.substr(i, length));
        }
        // A byte that is not UTF-8 is passed over alone, so the next one is tried as a fresh
        // start.
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

TJsonLine& TJsonLine::Key(std::string_view key) {
    // A size of 1 is the opening brace alone: the first field takes no comma.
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

TJsonLine& TJsonLine::AddOrNull(std::string_view key, std::int64_t number) {
    if (number >= 0) return Add(key, number);
    Key(key).FText += "null";
    return *this;
}

TJsonLine& TJsonLine::Add(std::string_view key, const std::vector<std::int64_t>& numbers) {
    Key(key).FText += '[';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) FText += ',';
        FText += std::to_string(numbers[i]);
    }
    FText += ']';
    return *this;
}

TJsonLine& TJsonLine::AddRaw(std::string_view key, std::string_view json) {
    // Nothing is checked or escaped here: the caller must give one complete value without a line
    // break.
    Key(key).FText += json;
    return *this;
}

TJsonLine& TJsonLine::AddSeconds(std::string_view key, std::int64_t milliseconds) {
    // Three decimals from the integer, so no locale can turn the point into a comma.
    std::string text = std::to_string(milliseconds / 1000) + ".";
    // Adding 1000 keeps the leading zeros: 12045 ms leaves 45, which becomes "1045", then "045",
    // giving 12.045.
    const std::string fraction = std::to_string(1000 + milliseconds % 1000);
    Key(key).FText += text + fraction.substr(1);
    return *this;
}

}  // namespace cli
