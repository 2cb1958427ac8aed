#include <gtest/gtest.h>

#include "utils/TimeLeft.h"

TEST(TimeLeft, EstimateFromTheWorkDone) {
    const struct {
        std::int64_t done, left, elapsedMs;
        bool totalFinal;
        TLeftKind kind;
        std::int64_t ms;
    } cases[] = {
        {10, 30, 1000, true, TLeftKind::About, 3000},     // three times what was done
        {10, 30, 1000, false, TLeftKind::AtLeast, 3000},  // more may come
        {3, 1, 1000, true, TLeftKind::About, 333},
        {10, 0, 1000, true, TLeftKind::About, 0},
        {0, 30, 1000, true, TLeftKind::Unknown, 0},  // nothing done yet
        {10, 30, 0, true, TLeftKind::Unknown, 0},    // no time gone by
        {10, -1, 1000, true, TLeftKind::Unknown, 0},
    };
    for (const auto& c : cases) {
        const TTimeLeft left = EstimateTimeLeft(c.done, c.left, c.elapsedMs, c.totalFinal);
        EXPECT_EQ(left.kind, c.kind) << c.done << " " << c.left << " " << c.elapsedMs;
        EXPECT_EQ(left.ms, c.ms) << c.done << " " << c.left << " " << c.elapsedMs;
    }
}

TEST(TimeLeft, AsAFrenchReaderReadsIt) {
    const struct {
        TLeftKind kind;
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {TLeftKind::Unknown, 60000, ""},
        {TLeftKind::About, 0, "environ 5 s"},
        {TLeftKind::About, 12000, "environ 10 s"},
        {TLeftKind::About, 13000, "environ 15 s"},
        {TLeftKind::About, 57000, "environ 55 s"},
        {TLeftKind::About, 58000, "environ 1 min"},
        {TLeftKind::About, 25 * 60000 + 29000, "environ 25 min"},
        {TLeftKind::About, 25 * 60000 + 31000, "environ 26 min"},
        {TLeftKind::About, 59 * 60000 + 40000, "environ 1 h 00 min"},
        {TLeftKind::About, 62 * 60000, "environ 1 h 00 min"},
        {TLeftKind::About, 63 * 60000, "environ 1 h 05 min"},
        {TLeftKind::About, 25 * 3600000LL + 9 * 60000, "environ 25 h 10 min"},
        // A lower bound is rounded down, and says nothing under 5 s.
        {TLeftKind::AtLeast, 4999, ""},
        {TLeftKind::AtLeast, 14000, "au moins 10 s"},
        {TLeftKind::AtLeast, 3 * 60000 + 59000, "au moins 3 min"},
        {TLeftKind::AtLeast, 64 * 60000, "au moins 1 h 00 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTimeLeft({c.kind, c.ms}), c.text) << c.ms;
}

TEST(TimeLeft, StatusPanelTexts) {
    EXPECT_EQ(FormatElapsedAndLeft(3720000, {TLeftKind::About, 25 * 60000}),
              "Écoulé : 1 h 02 min — Reste : environ 25 min");
    EXPECT_EQ(FormatElapsedAndLeft(303000, {TLeftKind::AtLeast, 180000}), "Écoulé : 5 min 03 s — Reste : au moins 3 min");
    EXPECT_EQ(FormatElapsedAndLeft(42000, {}), "Écoulé : 42 s");
    EXPECT_EQ(FormatElapsedAndLeft(42000, {TLeftKind::AtLeast, 2000}), "Écoulé : 42 s");
    EXPECT_EQ(FormatRunDuration(3720000), "Durée : 1 h 02 min");
}

TEST(TimeLeft, RecentRateFollowsTheLastHalfMinute) {
    TRecentRate rate;
    rate.Start(0, 0);
    EXPECT_EQ(rate.TimeLeft(100).kind, TLeftKind::Unknown);
    rate.Add(1000, 10);
    EXPECT_EQ(rate.TimeLeft(100).kind, TLeftKind::Unknown);  // under two seconds measured
    rate.Add(2000, 20);
    EXPECT_EQ(rate.TimeLeft(100).kind, TLeftKind::About);
    EXPECT_EQ(rate.TimeLeft(100).ms, 10000);  // 10 units a second
    // A minute at 10 a second, then the drive slows to 1 a second: after half a
    // minute of it the estimate is that of the slow rate alone.
    for (std::int64_t s = 3; s <= 60; ++s) rate.Add(s * 1000, s * 10);
    for (std::int64_t s = 61; s <= 91; ++s) rate.Add(s * 1000, 600 + (s - 60));
    EXPECT_EQ(rate.TimeLeft(100).ms, 100000);
    // Blocks closer than a second apart: the rate is still measured over the window.
    TRecentRate fast;
    fast.Start(5000, 0);
    for (std::int64_t ms = 5004; ms <= 65000; ms += 4) fast.Add(ms, (ms - 5000) * 2);
    EXPECT_EQ(fast.TimeLeft(2000).ms, 1000);
    // Started again for the next step, it forgets the last one.
    fast.Start(70000, 0);
    EXPECT_EQ(fast.TimeLeft(2000).kind, TLeftKind::Unknown);
}
