#include "utils/PaintUtils.h"

std::string ShortenPath(std::string_view text, std::int32_t maxLength, PathStyle style) {
    const auto length = static_cast<std::int64_t>(text.size());
    if (length < maxLength) return std::string(text);
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    const auto first = text.find(separator);
    if (first == std::string_view::npos) return std::string(text);
    const auto last = text.rfind(separator);

    // Names after the first separator are dropped one character at a time, from
    // the left, until a separator is reached whose remainder fits (the "..."
    // added below is not counted), or no separator is left after the first one.
    // `cut` is where the kept end of the text starts; cut - first - 1 characters are gone.
    std::size_t cut = first + 1;
    while (true) {
        const auto resultLength = length - static_cast<std::int64_t>(cut - first - 1);
        if (cut < text.size() && text[cut] == separator && resultLength <= maxLength) break;
        if (cut > last) break;
        ++cut;
    }
    std::string result(text.substr(0, first + 1));
    result += "...";
    result.append(text.substr(std::min(cut, text.size())));
    return result;
}

std::string ShortenPath(std::string_view text, std::int32_t maxLength) {
    return ShortenPath(text, maxLength, HostPathStyle());
}
