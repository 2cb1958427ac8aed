#pragma once
// One JSON object on one line, built field by field, for the command line's --json output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// `text` as a JSON string, quotes included, in valid UTF-8. A byte that is not
// UTF-8 (a file name can hold any byte) becomes the lone surrogate \udcXX, XX
// the byte, as Python's "surrogateescape" decodes it: json.loads accepts it and
// name.encode("utf-8", "surrogateescape") gives the bytes back. Control
// characters, DEL and the C1 range included, are escaped as \u00XX.
std::string JsonString(std::string_view text);

class TJsonLine {
public:
    TJsonLine& Add(std::string_view key, std::string_view text);
    TJsonLine& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    TJsonLine& Add(std::string_view key, std::int64_t number);
    TJsonLine& Add(std::string_view key, bool flag);
    TJsonLine& AddSeconds(std::string_view key, std::int64_t milliseconds);
    // `number`, or null when it is negative (nothing measured).
    TJsonLine& AddOrNull(std::string_view key, std::int64_t number);
    // `numbers` as an array.
    TJsonLine& Add(std::string_view key, const std::vector<std::int64_t>& numbers);
    // `json`, a value already written as JSON (an array of objects), as it stands.
    TJsonLine& AddRaw(std::string_view key, std::string_view json);
    // The object, with its closing brace and a new line.
    std::string Text() const { return FText + "}\n"; }

private:
    TJsonLine& Key(std::string_view key);
    std::string FText = "{";
};

}  // namespace cli
