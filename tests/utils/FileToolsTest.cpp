/*
 * Checks size formatting and the adding of a trailing path separator against tables of inputs and
 * expected texts. FormatByteSize runs through its table, and FormatQuantity is called directly to
 * test its unit limit. Each path is tried in both the Windows and the Posix style, whatever the
 * host.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "utils/FileTools.h"

namespace {

struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

class FormatByteSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatByteSizeTest, ChoosesUnitByThousandAndDividesBy1024) {
    EXPECT_EQ(FormatByteSize(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatByteSizeTest, ::testing::Values(
    SizeCase{0, "0.00 octet(s)"},
    SizeCase{999, "999.00 octet(s)"},
    SizeCase{1000, "0.98 Ko"},
    SizeCase{1023, "1.00 Ko"},
    SizeCase{1152, "1.13 Ko"},
    SizeCase{1536, "1.50 Ko"},
    SizeCase{524288, "512.00 Ko"},
    SizeCase{1023999, "1000.00 Ko"},
    SizeCase{1024000, "0.98 Mo"},
    SizeCase{123456789, "117.74 Mo"},
    SizeCase{5000000000, "4.66 Go"},
    SizeCase{INT64_MAX, "8.00 Eo"},
    SizeCase{-1, "-1.00 octet(s)"},
    SizeCase{-5000, "-5000.00 octet(s)"}));

TEST(FormatQuantity, StopsAtTheHighestIndexAndUsesTheGivenTable) {
    const std::array<std::string_view, 3> units = {"a", "b", "c"};
    EXPECT_EQ(FormatQuantity(units, 2, 1024), "1.00 b");
    // 5,000,000,000 would be a unit of index 3; the limit keeps index 1: value / 1024.
    EXPECT_EQ(FormatQuantity(units, 1, 5000000000), "4882812.50 b");
    // A highest index of 0 allows no division at all.
    EXPECT_EQ(FormatQuantity(units, 0, 2048), "2048.00 a");
}

struct SeparatorCase {
    const char* path;
    const char* windows;
    const char* posix;
};

class IncludeTrailingSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(IncludeTrailingSeparatorTest, AddsOneSeparator) {
    EXPECT_EQ(IncludeTrailingSeparator(GetParam().path, PathStyle::Windows), GetParam().windows);
    EXPECT_EQ(IncludeTrailingSeparator(GetParam().path, PathStyle::Posix), GetParam().posix);
}

// Each style counts only its own separator: "/" still gains a backslash in Windows style, and "\\"
// a slash in Posix style. An empty path stays empty, since a separator alone would name the root.
INSTANTIATE_TEST_SUITE_P(Table, IncludeTrailingSeparatorTest, ::testing::Values(
    SeparatorCase{"", "", ""},
    SeparatorCase{"\\", "\\", "\\/"},
    SeparatorCase{"/", "/\\", "/"},
    SeparatorCase{"C:\\", "C:\\", "C:\\/"},
    SeparatorCase{"C:", "C:\\", "C:/"},
    SeparatorCase{"C", "C:\\", "C/"},       // a lone drive letter is its drive's root
    SeparatorCase{"c", "c:\\", "c/"},
    SeparatorCase{"1", "1\\", "1/"},
    SeparatorCase{"\xE9", "\xE9\\", "\xE9/"},   // é in a one-byte code page: not a to z
    SeparatorCase{"é", "é\\", "é/"},           // é in UTF-8
    SeparatorCase{"C:\\Temp", "C:\\Temp\\", "C:\\Temp/"},
    SeparatorCase{"/tmp/x", "/tmp/x\\", "/tmp/x/"}));

}  // namespace
