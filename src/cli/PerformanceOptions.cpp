/*
 * Parses the benchmark's size, run count and run length from text, giving nothing for a malformed
 * or out-of-range value. Each parser takes the leading digits through LeadingNumber, which cuts
 * them off the view, then judges what is left: a unit, nothing, or a decimal part.
 */
#include "cli/PerformanceOptions.h"

#include <array>
#include <cctype>

namespace cli {

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// The digits at the start of `text`, as a number, and what follows; nothing without a digit or past 10^12.
std::optional<std::int64_t> LeadingNumber(std::string_view& text) {
    std::int64_t value = 0;
    std::size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        // Tested before each further digit, so the value stays below about 10^13 and cannot
        // overflow; the callers set their own tighter limits.
        if (value > 1'000'000'000'000) return std::nullopt;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == 0) return std::nullopt;
    text.remove_prefix(at);
    return value;
}

}  // namespace

std::optional<std::int64_t> ParseTestSize(std::string_view text) {
    std::optional<std::int64_t> number = LeadingNumber(text);
    if (!number) return std::nullopt;
    struct TUnit {
        std::string_view names[3];
        int power;
    };
    constexpr std::array<TUnit, 4> Units{{
        {{"K", "Kio", "Ko"}, 1}, {{"M", "Mio", "Mo"}, 2}, {{"G", "Gio", "Go"}, 3}, {{"T", "Tio", "To"}, 4}}};
    for (const TUnit& unit : Units) {
        for (const std::string_view name : unit.names) {
            // The unit is required and case counts: "16M" passes, "16" and "16m" do not. "Mo"
            // multiplies by 1024 just as "Mio" does.
            if (text != name) continue;
            std::int64_t bytes = *number;
            for (int i = 0; i < unit.power; ++i) {
                // At most 2^50 before the multiplication means at most 2^60 after it, which fits.
                if (bytes > (std::int64_t{1} << 50)) return std::nullopt;
                bytes *= 1024;
            }
            if (bytes < 16 * MiB || bytes > (std::int64_t{1} << 50)) return std::nullopt;
            return bytes;
        }
    }
    return std::nullopt;
}

std::optional<int> ParseRuns(std::string_view text) {
    const std::optional<std::int64_t> number = LeadingNumber(text);
    if (!number || !text.empty() || *number < 1 || *number > 100) return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::int64_t> ParseRunLength(std::string_view text) {
    const std::optional<std::int64_t> whole = LeadingNumber(text);
    if (!whole || *whole > 3600) return std::nullopt;
    std::int64_t milliseconds = *whole * 1000;
    if (!text.empty()) {
        // The point needs one to three digits after it, so "2." and "1.2345" are refused.
        if (text[0] != '.' || text.size() == 1 || text.size() > 4) return std::nullopt;
        // The first decimal is worth 100 ms, the next 10, then 1: "0.25" gives 200 + 50 = 250.
        std::int64_t scale = 100;
        for (const char digit : text.substr(1)) {
            if (std::isdigit(static_cast<unsigned char>(digit)) == 0) return std::nullopt;
            milliseconds += (digit - '0') * scale;
            scale /= 10;
        }
    }
    // Judged on the total, since "3600.5" passes the test on whole seconds above.
    if (milliseconds < 100 || milliseconds > 3'600'000) return std::nullopt;
    return milliseconds;
}

}  // namespace cli
