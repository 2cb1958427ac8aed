#pragma once
// Rounding to the nearest integer with halves going to the even neighbour,
// whatever rounding mode the floating-point unit is in.
#include <cmath>
#include <cstdint>

// `value` must be finite and within the range of std::int64_t.
inline std::int64_t RoundHalfToEven(long double value) {
    const long double below = std::floor(value);
    const long double fraction = value - below;
    auto result = static_cast<std::int64_t>(below);
    if (fraction > 0.5L || (fraction == 0.5L && result % 2 != 0)) ++result;
    return result;
}
