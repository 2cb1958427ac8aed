#pragma once
// How many characters of a text a label shows, estimated from pixel widths.
#include <cstdint>
#include <limits>

#include "shell/Rounding.h"

// textLength * labelWidth / textPixels, to the nearest integer with halves to
// the even neighbour: the characters of the text that fit the label. A text
// with no width has nothing to cut, so everything fits.
inline std::int32_t CharactersThatFit(std::int32_t textLength, std::int32_t labelWidth, std::int32_t textPixels) {
    if (textPixels <= 0) return std::numeric_limits<std::int32_t>::max();
    const auto product = static_cast<std::int64_t>(textLength) * labelWidth;
    return static_cast<std::int32_t>(RoundHalfToEven(static_cast<long double>(product) / textPixels));
}
