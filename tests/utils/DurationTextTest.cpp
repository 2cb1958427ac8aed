/*
 * Pins FormatDuration's text where it rounds or changes unit, and for negative input.
 */
#include <gtest/gtest.h>

#include "utils/DurationText.h"

TEST(FormatDuration, AsAFrenchReaderReadsIt) {
    // 59499 rounds down to 59 s, while 59500 rounds up to a full minute.
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {-5, "0.0 s"},         {0, "0.0 s"},           {449, "0.4 s"},          {9949, "9.9 s"},
        {9999, "10 s"},        {59499, "59 s"},        {59500, "1 min 00 s"},   {61000, "1 min 01 s"},
        {3599499, "59 min 59 s"}, {3600000, "1 h 00 min"}, {3720000, "1 h 02 min"}, {90061000, "25 h 01 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}
