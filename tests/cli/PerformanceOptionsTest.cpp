// The values of the benchmark's options as typed: sizes, runs, lengths, and the bounds of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/PerformanceOptions.h"

namespace {

// Each table pairs a typed text with the optional its parser must return: a value when the text is
// accepted, nullopt when it is refused. The tests share only this constant, so either runs alone.
constexpr std::int64_t MiB = 1024 * 1024;

// Both bounds are inclusive: 16M and 1024T (2^50 bytes) pass, 15M and 1025T do not.
// 99999999999999T would exceed 64 bits once multiplied by 2^40, so it must be refused, not
// wrapped.
TEST(PerformanceOptions, SizesTakeABinaryUnitWithinTheirBounds) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"1G", 1024 * MiB},   {"1Gio", 1024 * MiB},  {"1Go", 1024 * MiB}, {"256M", 256 * MiB},
        {"16M", 16 * MiB},    {"16384K", 16 * MiB},  {"2T", 2 * 1024 * 1024 * MiB},
        {"1024T", std::int64_t{1} << 50},
        {"15M", std::nullopt},  // below the smallest test
        {"1025T", std::nullopt}, {"99999999999999T", std::nullopt},
        {"1", std::nullopt},    {"1g", std::nullopt}, {"1.5G", std::nullopt}, {"G", std::nullopt},
        {"", std::nullopt},     {"-1G", std::nullopt}, {"1G ", std::nullopt}, {"1GB", std::nullopt},
    };
    // The streamed text tells which row failed, since all rows share this assertion.
    for (const auto& c : cases) EXPECT_EQ(cli::ParseTestSize(c.text), c.bytes) << c.text;
}

TEST(PerformanceOptions, RunsAndLengthsStayWithinTheirBounds) {
    const struct {
        std::string_view text;
        // Whole numbers from 1 to 100; "0.5" is a length but no count.
        std::optional<int> runs;
        // Typed in seconds, from 0.1 to 3600 inclusive: "2.25" gives 2250, and a point needs
        // digits on both sides.
        std::optional<std::int64_t> milliseconds;
    } cases[] = {
        {"1", 1, 1000},         {"5", 5, 5000},         {"100", 100, 100'000},  {"101", std::nullopt, 101'000},
        {"0", std::nullopt, std::nullopt},              {"0.1", std::nullopt, 100},
        {"0.5", std::nullopt, 500}, {"2.25", std::nullopt, 2250}, {"1.125", std::nullopt, 1125},
        {"0.09", std::nullopt, std::nullopt}, {"0.0001", std::nullopt, std::nullopt},
        {"3600", std::nullopt, 3'600'000}, {"3600.5", std::nullopt, std::nullopt},
        {"3601", std::nullopt, std::nullopt}, {"2,5", std::nullopt, std::nullopt}, {"1.", std::nullopt, std::nullopt},
        {".5", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt}, {"-1", std::nullopt, std::nullopt},
        {"5s", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::ParseRuns(c.text), c.runs) << c.text;
        EXPECT_EQ(cli::ParseRunLength(c.text), c.milliseconds) << c.text;
    }
}

}  // namespace
