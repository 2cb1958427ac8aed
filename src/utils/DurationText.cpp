/*
 * Rounds a duration to the precision it will show, then splits it into seconds, minutes or hours;
 * a negative one counts as zero.
 */
#include "utils/DurationText.h"

#include <string>

#include "utils/tSysUtils.h"

namespace {

std::string TwoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string FormatDuration(std::int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    // Under ten seconds the tenths still say something; above, whole units do.
    if (milliseconds < 9950) return FloatToFixed(1, static_cast<double>(milliseconds) / 1000.0) + " s";
    // Rounding precedes the choice of unit: 59,600 ms become 60 s and read "1 min 00 s".
    const std::int64_t seconds = (milliseconds + 500) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + TwoDigits(seconds % 60) + " s";
    const std::int64_t minutes = (seconds + 30) / 60;
    return std::to_string(minutes / 60) + " h " + TwoDigits(minutes % 60) + " min";
}
