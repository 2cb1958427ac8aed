// The benchmark's pure parts: the latency percentiles, the class verdicts, the
// test file's size, the figures as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/performance/ApplicationClass.h"
#include "engine/performance/FigureText.h"
#include "engine/performance/LatencyHistogram.h"
#include "engine/performance/PerformanceGrid.h"

namespace {

using engine::MiB;

// These tests feed fixed tables of inputs to the benchmark's calculations and compare the results
// with expected values worked out by hand, so no device is touched. Latencies go in as nanoseconds
// and come back as a mean and percentiles; rates and counts go in as raw integers and come back as
// a class, a size or French text. The cases sit mostly on the edges, where a threshold, a rounding
// or a minimum changes the answer. The tests share no state and can run in any order.
TEST(PerformanceFigures, PercentilesAreWithinTheBucketsPrecision) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> latencies;
        // Percentiles here are nearest-rank samples, not interpolations: the p50 of five values is
        // the third, and the p99 of 1,000 is the 990th.
        std::int64_t mean, p50, p99, p100;
    };
    std::vector<std::int64_t> ramp;  // 1 to 10,000 us
    for (std::int64_t i = 1; i <= 10'000; ++i) ramp.push_back(i * 1000);
    std::vector<std::int64_t> tail(990, 100'000);  // 99 % at 100 us, 1 % at 50 ms
    // The 990th value is the last fast one, so p99 stays at 100 us while the mean rises to (990 ×
    // 100,000 + 10 × 50,000,000) / 1,000 = 599,000 ns.
    tail.insert(tail.end(), 10, 50'000'000);
    std::vector<std::int64_t> spike(98, 20'000);  // one slow request in 100 is past the 99th
    spike.push_back(20'000);
    spike.push_back(900'000'000);
    const std::vector<Case> cases = {
        {"one", {12'345}, 12'345, 12'345, 12'345, 12'345},
        {"small exact", {1, 2, 3, 4, 60}, 14, 3, 60, 60},
        {"ramp", ramp, 5'000'500, 5'000'000, 9'900'000, 10'000'000},
        {"tail", tail, 599'000, 100'000, 100'000, 50'000'000},
        {"spike", spike, 9'019'800, 20'000, 20'000, 900'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::TLatencyHistogram histogram;
        for (const std::int64_t latency : c.latencies) histogram.Add(latency);
        EXPECT_EQ(histogram.Count(), static_cast<std::int64_t>(c.latencies.size()));
        EXPECT_EQ(histogram.Mean(), c.mean);  // exact
        // A bucket is 1/32 of its power of two: its middle is within 1/64 of any value in it.
        for (const auto& [percent, expected] : {std::pair{50.0, c.p50}, std::pair{99.0, c.p99}, std::pair{100.0, c.p100}}) {
            const std::int64_t got = histogram.Percentile(percent);
            // The integer division gives no slack below 64, so the 1 added allows for rounding: 3
            // may be off by 1, and 5,000,000 by 78,126.
            EXPECT_LE(std::llabs(got - expected), expected / 64 + 1) << percent << " %: " << got << " for " << expected;
        }
    }
    // With nothing added, both figures must be 0 rather than a division by a count of zero.
    engine::TLatencyHistogram empty;
    EXPECT_EQ(empty.Mean(), 0);
    EXPECT_EQ(empty.Percentile(99), 0);
}

TEST(PerformanceFigures, TheApplicationClassIsTheHighestMetWithItsFiguresAgainstTheThresholds) {
    struct Case {
        // In order: random read IOPS, random write IOPS, sustained sequential write in bytes per
        // second. A figure of -1 is one not measured, which gives Unknown even if the others meet
        // a class.
        engine::TApplicationFigures figures;
        engine::TApplicationClass expected;
        // Null where only the class is checked.
        const char* text;
    };
    const Case cases[] = {
        {{1200, 400, 12'000'000}, engine::TApplicationClass::None,
         "aucune classe A (lecture aléatoire 1 200 IOPS < 1 500, écriture aléatoire 400 IOPS < 500, écriture "
         "séquentielle soutenue 12.00 Mo/s ≥ 10 Mo/s)"},
        {{1500, 500, 10'000'000}, engine::TApplicationClass::A1,
         "A1 (lecture aléatoire 1 500 IOPS ≥ 1 500, écriture aléatoire 500 IOPS ≥ 500, écriture séquentielle "
         "soutenue 10.00 Mo/s ≥ 10 Mo/s)"},
        {{1499, 5000, 50'000'000}, engine::TApplicationClass::None, nullptr},  // one figure short is enough
        {{5000, 2500, 9'999'999}, engine::TApplicationClass::None, nullptr},   // so is the sequential write
        {{3999, 2500, 20'000'000}, engine::TApplicationClass::A1, nullptr},
        {{5000, 2500, 20'000'000}, engine::TApplicationClass::A2,
         "A2 (lecture aléatoire 5 000 IOPS ≥ 4 000, écriture aléatoire 2 500 IOPS ≥ 2 000, écriture séquentielle "
         "soutenue 20.00 Mo/s ≥ 10 Mo/s)"},
        {{5000, -1, 20'000'000}, engine::TApplicationClass::Unknown,
         "classe A non établie : les mesures aléatoires ou séquentielles en écriture manquent ou ont été écartées"},
        {{5000, 2500, -1}, engine::TApplicationClass::Unknown, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::ApplicationClassText(c.figures));
        EXPECT_EQ(engine::ApplicationClassOf(c.figures), c.expected);
        if (c.text != nullptr) {
            EXPECT_EQ(engine::ApplicationClassText(c.figures), c.text);
        }
    }
}

TEST(PerformanceFigures, TheTestFileShrinksToTheRoomAndNeverBelowTheSmallest) {
    struct Case {
        std::int64_t requested, free;
        std::int64_t bytes;
        // True only when lack of room cut the size; rounding the request down to whole MiB or
        // raising it to the minimum leaves it false.
        bool shrunk;
    };
    const Case cases[] = {
        {1024 * MiB, 100 * 1024 * MiB, 1024 * MiB, false},
        {1024 * MiB, -1, 1024 * MiB, false},                     // free space unknown: the reservation will tell
        {1024 * MiB, 600 * MiB + 12345, 536 * MiB, true},        // 64 MiB left free, whole MiB
        {1024 * MiB, 64 * MiB + 16 * MiB, 16 * MiB, true},
        {1024 * MiB, 64 * MiB + 16 * MiB - 1, 0, true},         // full: not started
        {1024 * MiB, 0, 0, true},
        {4 * MiB, 100 * 1024 * MiB, 16 * MiB, false},           // never below the smallest test
        {100 * MiB + 5, 100 * 1024 * MiB, 100 * MiB, false},
    };
    // For example, 80 MiB free less one byte leaves just under 16 MiB after the 64 MiB reserve,
    // below the smallest test, so the size is 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " / " + std::to_string(c.free));
        const engine::TTestSize size = engine::TestFileSize(c.requested, c.free);
        EXPECT_EQ(size.bytes, c.bytes);
        EXPECT_EQ(size.shrunk, c.shrunk);
    }
    // A device's span is also cut to whole MiB, and is 0 when under the 16 MiB minimum.
    EXPECT_EQ(engine::DeviceSpan(64 * MiB + 4096), 64 * MiB);
    EXPECT_EQ(engine::DeviceSpan(15 * MiB), 0);
}

TEST(PerformanceFigures, FiguresReadAsTheGridShowsThem) {
    EXPECT_EQ(engine::DecimalRateText(512'304'999), "512.30 Mo/s");
    // 5,000 bytes per second is 0.005 Mo/s, which rounds up to the second decimal.
    EXPECT_EQ(engine::DecimalRateText(5'000), "0.01 Mo/s");
    EXPECT_EQ(engine::DecimalRateText(0), "0.00 Mo/s");
    EXPECT_EQ(engine::CountText(165'723), "165 723");
    EXPECT_EQ(engine::CountText(1'000'000), "1 000 000");
    EXPECT_EQ(engine::CountText(999), "999");
    EXPECT_EQ(engine::LatencyText(87'460), "87.5 µs");
    // Just under the value that one decimal would round to 1000.0 µs.
    EXPECT_EQ(engine::LatencyText(999'949), "999.9 µs");
    EXPECT_EQ(engine::LatencyText(12'345'678), "12.35 ms");
    // Looking up each cell's code must give back its own index, which also proves the codes
    // distinct: two cells sharing one could not both pass.
    for (int cell = 0; cell < engine::GridCellCount; ++cell)
        EXPECT_EQ(engine::GridCellOf(engine::GridCells[static_cast<std::size_t>(cell)].code), cell);
    EXPECT_EQ(engine::GridCellOf("seq1m_q2_read"), -1);
}

}  // namespace
