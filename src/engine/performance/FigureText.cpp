/*
 * Formats the benchmark's figures with integer arithmetic, so no locale can change the decimal
 * point. Fixed does the rounding for rates and latencies; CountText groups digits by itself.
 */
#include "engine/performance/FigureText.h"

#include "engine/performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"

namespace engine {

namespace {

// `value` / `unit` with `decimals` decimals, rounded, without the locale's help.
std::string Fixed(std::int64_t value, std::int64_t unit, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Adding half a unit rounds to nearest: 21,304,000 over 1,000,000 with two decimals gives
    // 2130, split below into "21" and "30".
    const std::int64_t scaled = (value * scale + unit / 2) / unit;
    std::string text = std::to_string(scaled / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(scale + scaled % scale);  // "105" for 5 with two decimals
        text += "." + fraction.substr(1);
    }
    return text;
}

}  // namespace

std::string DecimalRateText(std::int64_t bytesPerSecond) {
    return platform::FormatText(texts::DecimalRate, {Fixed(bytesPerSecond, 1'000'000, 2)});
}

std::string WholeDecimalRateText(std::int64_t bytesPerSecond) {
    return platform::FormatText(texts::DecimalRate, {Fixed(bytesPerSecond, 1'000'000, 0)});
}

std::string CountText(std::int64_t count) {
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string text = count < 0 ? "-" : "";
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // A space goes in where the digits left are a multiple of three: in "5012" before the 0,
        // giving "5 012". The test on `at` avoids a leading space.
        if (at > 0 && (digits.size() - at) % 3 == 0) text += ' ';
        text += digits[at];
    }
    return text;
}

std::string LatencyText(std::int64_t nanoseconds) {
    if (nanoseconds < 1'000'000) return platform::FormatText(texts::Microseconds, {Fixed(nanoseconds, 1000, 1)});
    return platform::FormatText(texts::Milliseconds, {Fixed(nanoseconds, 1'000'000, 2)});
}

}  // namespace engine
