#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "utils/tSysUtils.h"

namespace {

struct FixedCase {
    int decimals;
    double value;
    const char* text;
};

class FloatToFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FloatToFixedTest, WritesFixedNotation) {
    const auto& c = GetParam();
    EXPECT_EQ(FloatToFixed(static_cast<std::int8_t>(c.decimals), c.value), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Rounding, FloatToFixedTest, ::testing::Values(
    FixedCase{2, 0.0, "0.00"},
    FixedCase{2, 1.125, "1.13"},          // exactly on the half: up, not to even
    FixedCase{2, -1.125, "-1.13"},
    FixedCase{2, 0.015, "0.02"},          // just below the half, within the first stage
    FixedCase{2, 2.675, "2.67"},          // below the half by more than the first stage keeps
    FixedCase{2, -0.001, "-0.00"},        // the sign stays when every digit is 0
    FixedCase{2, 9.999, "10.00"},         // carry into the integer part
    FixedCase{2, 999.995, "1000.00"},     // its double lies just above the half: carry to 1000
    FixedCase{2, 1000.0, "1000.00"},
    FixedCase{2, 0.5, "0.50"},
    FixedCase{0, 2.5, "3"},               // no point when no decimals
    FixedCase{0, 0.4, "0"},
    FixedCase{3, 1.0005, "1.000"},        // 1.00049999999999994: below the half by more than 10^-17
    FixedCase{2, 123456789.125, "123456789.13"},
    FixedCase{2, 8.0, "8.00"},
    FixedCase{2, 1e20, "100000000000000000000.00"},  // digits past the 18th are written as 0
    FixedCase{2, 123456789012345678901.0, "123456789012345684000.00"},
    FixedCase{4, 0.00005, "0.0001"}));

TEST(FloatToFixedLocale, UsesPointUnderCommaLocale) {
    const char* locales[] = {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8"};
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : locales)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed (fr_FR.UTF-8)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::string text = FloatToFixed(2, 1.5);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1.50");
}

}  // namespace
