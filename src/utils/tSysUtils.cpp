/*
 * Writes a double in fixed notation by rounding decimal characters in two stages. std::to_chars
 * gives the first digits, independent of the locale; the digit after the last kept place then
 * decides whether the kept digits go up by one.
 */
#include "utils/tSysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The magnitude as decimal digits after the first rounding: 17 places when it
// is below 10, 18 significant digits otherwise. Digits past the fraction are 0.
struct Digits {
    std::string integer;
    std::string fraction;
};

Digits FirstStage(double magnitude) {
    char buffer[512];
    Digits digits;
    if (magnitude < 10.0) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 17).ptr;
        const std::string text(buffer, end);
        const auto point = text.find('.');
        digits.integer = text.substr(0, point);
        digits.fraction = point == std::string::npos ? "" : text.substr(point + 1);
        return digits;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17).ptr;
    const std::string text(buffer, end);  // d.ddddddddddddddddde+XX
    const auto exponentAt = text.find('e');
    std::string significant = text.substr(0, 1) + text.substr(2, exponentAt - 2);
    const int exponent = std::atoi(text.c_str() + exponentAt + 1);
    // 123.5 has exponent 2, hence three integer digits; the rest are its fraction.
    const auto integerDigits = static_cast<std::size_t>(exponent + 1);
    if (integerDigits >= significant.size()) {
        // 1e20 needs 21 integer digits and has 18, so three zeros are added.
        digits.integer = significant + std::string(integerDigits - significant.size(), '0');
    } else {
        digits.integer = significant.substr(0, integerDigits);
        digits.fraction = significant.substr(integerDigits);
    }
    return digits;
}

// Adds one unit of the last digit, carrying to the left.
void Increment(std::string& number) {
    for (auto it = number.rbegin(); it != number.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // The number was all nines: 99 has become 00 and now becomes 100.
    number.insert(number.begin(), '1');
}

}  // namespace

std::string FloatToFixed(std::int8_t decimals, double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const std::size_t places = static_cast<std::size_t>(std::max<int>(decimals, 0));

    Digits digits = FirstStage(std::fabs(value));
    // Zeros are added so that a digit exists at index `places` for the rounding test.
    digits.fraction.resize(std::max(digits.fraction.size(), places + 1), '0');
    const bool roundUp = digits.fraction[places] >= '5';
    std::string kept = digits.integer + digits.fraction.substr(0, places);
    if (roundUp) Increment(kept);

    // Splitting from the end allows for a carry that lengthened the text: 9.99 with one place
    // keeps 99, rounds to 100, and gives 10.0.
    std::string integer = kept.substr(0, kept.size() - places);
    const auto firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);

    std::string text = value < 0 ? "-" : "";
    text += integer;
    if (places > 0) text += "." + kept.substr(kept.size() - places);
    return text;
}
