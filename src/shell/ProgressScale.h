#pragma once
// The scale of a progress bar: a 32-bit maximum and a position that is the
// share done times that maximum.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "shell/Rounding.h"

inline constexpr std::int32_t LargestBarMaximum = std::numeric_limits<std::int32_t>::max();

// A byte count as a bar maximum: counts above 2,147,483,647 are clamped to it,
// and a negative count (an unknown size) gives 0.
inline std::int32_t BarMaximum(std::int64_t count) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, LargestBarMaximum));
}

// done / total * maximum, rounded half to even, kept within 0 and maximum.
// A total of 0 or less gives no share to take: the bar is then empty, or full
// once something was done.
inline std::int32_t ScaledPosition(std::int64_t done, std::int64_t total, std::int32_t maximum) {
    if (maximum <= 0) return 0;
    if (total <= 0) return done > 0 ? maximum : 0;
    const long double share = static_cast<long double>(done) / static_cast<long double>(total);
    const long double position = share * static_cast<long double>(maximum);
    if (position <= 0) return 0;
    if (position >= maximum) return maximum;
    return static_cast<std::int32_t>(RoundHalfToEven(position));
}
