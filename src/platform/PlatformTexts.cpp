/*
 * Fills message templates in a single left-to-right pass over the format, so a "%s" inside an
 * argument is copied as plain text, never expanded.
 */
#include "platform/PlatformTexts.h"

namespace platform {

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // No escape exists: "%%s" with "5" gives "%5". The length test keeps a final '%' from
        // reading past the end.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != args.end()) {
            out.append(*next++);
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}

}  // namespace platform
