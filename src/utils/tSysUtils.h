#pragma once
// Number texts that never depend on the locale.
#include <cstdint>
#include <string>

// `value` in fixed notation with `decimals` digits after a "." (none when 0),
// halves rounded away from zero after a first rounding to 17 decimal places
// (magnitudes below 10) or 18 significant digits.
std::string FloatToFixed(std::int8_t decimals, double value);
