// The speeds of a test: the meter's intervals on a scripted clock, the
// series' bounded memory, the card classes, and the meter on the real tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/analysis/FolderAnalysisEngine.h"
#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/speed/SpeedClasses.h"
#include "engine/speed/SpeedFigures.h"
#include "engine/speed/SpeedMeter.h"
#include "engine/speed/SpeedSeries.h"
#include "engine/SummaryLine.h"
#include "support/EveryEvent.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace engine {

// Where the comparisons of the standard library find it.
bool operator==(const TSpeedInterval& a, const TSpeedInterval& b) {
    // Compares the four fields exactly, time included, so an interval from the scripted clock must
    // match to the nanosecond.
    return a.step == b.step && a.from == b.from && a.to == b.to && a.nanoseconds == b.nanoseconds;
}

}  // namespace engine

namespace {

using engine::TStep;
// 512 KiB, so two blocks make one MiB: ten blocks in a second read as 5.00 Mo/s in the texts
// below.
constexpr std::int64_t Block = engine::BlockSize;
constexpr std::int64_t Ms = 1'000'000;  // nanoseconds
constexpr std::int64_t S = 1000 * Ms;

// What reached the observer behind the meter: every event by name, and the intervals.
class TBehindMeter : public engine::TEventHandler {
public:
    // Names only, in order of arrival. A speed goes into both lists, so a test can check where it
    // falls among the other events as well as what it holds.
    std::vector<std::string> events;
    std::vector<engine::TSpeedInterval> intervals;

    void TestStarted(engine::TTestId, const std::string&) override { events.push_back("started"); }
    void FileStarted(const std::string&, const std::string&) override { events.push_back("file"); }
    void FileSized(std::int64_t) override { events.push_back("size"); }
    void FileDone(const engine::TFileDone&) override { events.push_back("done"); }
    void TempFileNamed(const std::string&) override { events.push_back("temp"); }
    void FillStarted(std::int64_t) override { events.push_back("fill"); }
    void ReadBackStarted(std::int64_t) override { events.push_back("read back"); }
    void StepChanged(TStep) override { events.push_back("step"); }
    void BlockDone(const engine::TBlockDone&) override { events.push_back("block"); }
    void SpeedInterval(const engine::TSpeedInterval& interval) override {
        events.push_back("speed");
        intervals.push_back(interval);
    }
    void ErrorLine(std::string_view, std::string_view) override { events.push_back("error"); }
    void NoticeLine(std::string_view, std::string_view) override { events.push_back("notice"); }
    void TestEnded(engine::TTestId, engine::TOutcome) override { events.push_back("ended"); }
    void FilesCounted(std::int32_t) override { events.push_back("counted"); }
};

// One event of a script, at its moment on the scripted clock.
struct TAt {
    // Counted from the start of the script, not from the event before.
    std::int64_t ns;
    std::function<void(engine::TTestObserver&)> event;
};

// The helpers capture by value, because the script's lambdas run long after the helper's
// parameters are gone.
TAt Step(std::int64_t ns, TStep step) {
    return {ns, [step](engine::TTestObserver& o) { o.Notify(engine::TStepChanged{step}); }};
}
// `done` is a running position, not the size of one block. It grows through a fill and starts
// again with each file of an analysis.
TAt Blocks(std::int64_t ns, TStep step, std::int64_t done) {
    return {ns, [step, done](engine::TTestObserver& o) { o.Notify(engine::TBlockDone{step, done, 1 << 30, 0}); }};
}
TAt Started(std::int64_t ns, engine::TTestId test) {
    return {ns, [test](engine::TTestObserver& o) { o.Notify(engine::TTestStarted{test, "/disque"}); }};
}
// The same test id serves the analysis script too; the cases compare only the intervals and the
// number of events.
TAt Ended(std::int64_t ns) {
    return {ns, [](engine::TTestObserver& o) {
                o.Notify(engine::TTestEnded{engine::TTestId::FreeSpace, engine::TOutcome::Passed});
            }};
}
// An error counts as work for the meter's clock: with an error at 60 s and the end at 61 s, the
// expected interval lasts 60 s.
TAt Error(std::int64_t ns) {
    return {ns, [](engine::TTestObserver& o) {
                o.Notify(engine::TErrorLine{"Création du fichier", "Erreur d'écriture"});
            }};
}
TAt FileBegins(std::int64_t ns) {
    return {ns, [](engine::TTestObserver& o) { o.Notify(engine::TFileStarted{"/d", "/d/f"}); }};
}

// The fill's blocks, one every `every` from `first`, `count` of them.
std::vector<TAt> FillBlocks(std::int64_t first, std::int64_t every, int count, int firstBlock = 1) {
    std::vector<TAt> script;
    // `firstBlock` lets a second run carry on after a stall: from 30.5 s, every 250 ms, four
    // blocks from the fifth, gives positions of 5, 6, 7 and 8 blocks at 30.5, 30.75, 31 and 31.25
    // s.
    for (int i = 0; i < count; ++i)
        script.push_back(Blocks(first + i * every, TStep::CreatingTempFile, (firstBlock + i) * Block));
    return script;
}

std::vector<TAt> Join(std::initializer_list<std::vector<TAt>> parts) {
    std::vector<TAt> all;
    // Plain concatenation. Nothing sorts the events, so the parts must be given in the order of
    // their times, or the clock would run backwards.
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct TSpeedCase {
    const char* what;
    std::vector<TAt> script;
    std::vector<engine::TSpeedInterval> expected;
};

// For failure messages only. Both divisions drop the remainder, so 2 blocks and 107 bytes print as
// 2 blocks, and two lists that differ by a few bytes can look the same.
std::string Describe(const std::vector<engine::TSpeedInterval>& intervals) {
    std::string text;
    for (const auto& i : intervals)
        text += "[step " + std::to_string(static_cast<int>(i.step)) + " " + std::to_string(i.from / Block) + "-" +
                std::to_string(i.to / Block) + " blocks, " + std::to_string(i.nanoseconds / Ms) + " ms] ";
    return text;
}

constexpr TStep Fill = TStep::CreatingTempFile;
constexpr TStep ReadBack = TStep::TestingTempFile;

// An interval closes on a block, never between two: with blocks 300 ms apart, the one at 900 ms is
// too early and the one at 1200 ms closes it. A stall therefore lengthens the interval it falls
// in, as from 1 s to 30.5 s, which gives 29.5 s for one block.
TEST(SpeedMeter, IntervalsOnAScriptedClock) {
    // What remains when a step ends joins the interval before if it is under a second or brought
    // no byte, as with the 5 s flush. In the stall case the remainder has three blocks and 1.5 s,
    // so it stands alone. Since a told interval can't be taken back, the meter has to hold the
    // latest one until it knows what follows.
    const std::vector<TSpeedCase> cases = {
        {"a block every 250 ms: an interval closes at each second, the flush joins the last",
         Join({{Step(0, Fill)}, FillBlocks(250 * Ms, 250 * Ms, 12), {Step(3 * S, ReadBack)}}),
         {{Fill, 0, 4 * Block, S}, {Fill, 4 * Block, 8 * Block, S}, {Fill, 8 * Block, 12 * Block, S}}},
        {"a block every 300 ms: it closes at the first block a second or more after it began",
         Join({{Step(0, Fill)}, FillBlocks(300 * Ms, 300 * Ms, 8), {Step(2400 * Ms, ReadBack)}}),
         {{Fill, 0, 4 * Block, 1200 * Ms}, {Fill, 4 * Block, 8 * Block, 1200 * Ms}}},
        {"the end of the step closes one: a last half second joins the interval before",
         Join({{Step(0, Fill)}, FillBlocks(250 * Ms, 250 * Ms, 10), {Step(2500 * Ms, ReadBack)}}),
         {{Fill, 0, 4 * Block, S}, {Fill, 4 * Block, 10 * Block, 1500 * Ms}}},
        {"a stall of 30 s: one long slow interval, no gap",
         Join({{Step(0, Fill)}, FillBlocks(250 * Ms, 250 * Ms, 4), FillBlocks(30 * S + 500 * Ms, 250 * Ms, 4, 5),
               {Step(32 * S, ReadBack)}}),
         {{Fill, 0, 4 * Block, S}, {Fill, 4 * Block, 5 * Block, 29500 * Ms}, {Fill, 5 * Block, 8 * Block, 1500 * Ms}}},
        {"a medium that never answers again: the stall ends the step with a speed near zero",
         Join({{Step(0, Fill)}, FillBlocks(250 * Ms, 250 * Ms, 2), {Error(60 * S), Ended(61 * S)}}),
         {{Fill, 0, 2 * Block, 60 * S}}},
        {"a few blocks: one interval, the whole step",
         Join({{Step(0, Fill)}, FillBlocks(100 * Ms, 100 * Ms, 3), {Step(350 * Ms, ReadBack)}}),
         {{Fill, 0, 3 * Block, 350 * Ms}}},
        {"the closing flush (no byte for 5 s) joins the last interval",
         Join({{Step(0, Fill)}, FillBlocks(500 * Ms, 500 * Ms, 4), {Step(7 * S, ReadBack)}}),
         {{Fill, 0, 2 * Block, S}, {Fill, 2 * Block, 4 * Block, 6 * S}}},
        {"the test's end counts from its last work: deleting the file is not reading",
         Join({{Step(0, ReadBack), Blocks(600 * Ms, ReadBack, Block), Blocks(1200 * Ms, ReadBack, 2 * Block),
                Blocks(1500 * Ms, ReadBack, 3 * Block), Ended(90 * S)}}),
         {{ReadBack, 0, 3 * Block, 1500 * Ms}}},
        {"a stop before the first byte: no speed at all",
         Join({{Step(0, Fill), Ended(20 * Ms)}}), {}},
        {"the analysis: every block of every file, a failed one's included, from its start",
         {Started(0, engine::TTestId::FileAnalysis), FileBegins(100 * Ms), Blocks(200 * Ms, TStep::ReadingFile, Block),
          Blocks(300 * Ms, TStep::ReadingFile, Block + 100), FileBegins(400 * Ms),
          Blocks(1100 * Ms, TStep::ReadingFile, Block), Error(1200 * Ms), FileBegins(1300 * Ms),
          Blocks(1400 * Ms, TStep::ReadingFile, 7), Ended(9 * S)},
         {{TStep::ReadingFile, 0, 2 * Block + 107, 1400 * Ms}}},
    };
    for (const TSpeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBehindMeter behind;
        // The meter's clock reads this variable by reference, so it must outlive the meter, and
        // time moves only when the loop below sets it.
        std::int64_t now = 0;
        engine::TSpeedMeter meter(behind, [&now] { return now; });
        for (const TAt& at : c.script) {
            // Set before the event is delivered, since the meter reads the clock while handling
            // it. The other order would date the event at the moment of the one before.
            now = at.ns;
            at.event(meter);
        }
        // Compared as a boolean so that a failure shows the two readable lists.
        EXPECT_TRUE(behind.intervals == c.expected) << "told: " << Describe(behind.intervals)
                                                     << "\nexpected: " << Describe(c.expected);
        // Every event passed on, in its order, with the speeds among them.
        std::vector<std::string> passedOn = behind.events;
        // Without the speeds, the count must equal the script's: 14 in the first case, for a step,
        // twelve blocks and a step. The kinds and their order are compared in the two tests that
        // follow.
        std::erase(passedOn, "speed");
        EXPECT_EQ(passedOn.size(), c.script.size());
    }
}

// Every kind of event, those the meter measures and those it knows nothing of, reaches the
// observer behind it once and in order (on a still clock no interval of its own comes between).
TEST(SpeedMeter, PassesOnEveryKindOfEvent) {
    testsupport::TKindsSeen behind;
    engine::TSpeedMeter meter(behind, [] { return std::int64_t{0}; });
    for (const engine::TTestEvent& event : testsupport::OneEventOfEachKind()) meter.Notify(event);
    // The expected list is 0, 1, 2 and so on, one index for each alternative of the variant. A
    // kind added to the variant lengthens it with no edit in this test.
    std::vector<std::size_t> expected(std::variant_size_v<engine::TTestEvent>);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    EXPECT_EQ(behind.kinds, expected);
}

TEST(SpeedMeter, SpeedsComeBeforeTheEventThatEndsTheirStep) {
    TBehindMeter behind;
    std::int64_t now = 0;
    engine::TSpeedMeter meter(behind, [&now] { return now; });
    // Both steps last far less than a second, so only their end can close an interval. The two
    // ways a step ends are covered: the next step begins, or the test ends.
    meter.Notify(engine::TStepChanged{Fill});
    now = 400 * Ms;
    meter.Notify(engine::TBlockDone{Fill, Block, 0, 0});
    now = 500 * Ms;
    meter.Notify(engine::TStepChanged{ReadBack});
    now = 600 * Ms;
    meter.Notify(engine::TBlockDone{ReadBack, Block, Block, 0});
    meter.Notify(engine::TTestEnded{engine::TTestId::FreeSpace, engine::TOutcome::Passed});
    EXPECT_EQ(behind.events,
              (std::vector<std::string>{"step", "block", "speed", "step", "block", "speed", "ended"}));
}

TEST(SpeedSeries, TwoTerabytesStayWithinAFewMebibytesWithExactTotals) {
    // 4 Mi intervals of 512 KiB: 2 TiB, a card at about 10 MB/s. One slow and one
    // fast interval in the middle must stay the slowest and the fastest after every merge.
    constexpr std::int64_t Intervals = 4 * 1024 * 1024;
    engine::TSpeedSeries series;
    std::int64_t position = 0;
    std::int64_t nanoseconds = 0;
    std::size_t mostMemory = 0;
    for (std::int64_t i = 0; i < Intervals; ++i) {
        // The usual time is 50 ms plus 0 to 6 ns, so a total that lost a few nanoseconds in
        // merging would show. The slow interval comes to about 20 KB/s, the fast one to about 105
        // MB/s.
        const std::int64_t time = i == 1'234'567 ? 26 * S : i == 3'000'001 ? 5 * Ms : 50 * Ms + i % 7;
        series.Add(position, position + Block, time);
        position += Block;
        nanoseconds += time;
        // Taken after each addition, because a merge can give memory back and the size at the end
        // could hide the peak.
        mostMemory = std::max(mostMemory, series.MemoryBytes());
    }
    RecordProperty("memory_bytes", static_cast<int>(mostMemory));
    std::printf("2 TiB series: %lld intervals, %zu points, %lld intervals a point, at most %zu bytes held\n",
                static_cast<long long>(series.Intervals()), series.Points().size(),
                static_cast<long long>(series.IntervalsPerPoint()), mostMemory);
    EXPECT_LE(mostMemory, 10u * 1024 * 1024);
    EXPECT_EQ(series.Bytes(), Intervals * Block);
    EXPECT_EQ(series.Bytes(), std::int64_t{2} << 40);
    EXPECT_EQ(series.Nanoseconds(), nanoseconds);
    // The extremes must come from single intervals: once merged with its neighbours, a 5 ms
    // interval would no longer show its own speed.
    EXPECT_EQ(series.Slowest(), engine::BytesPerSecond(Block, 26 * S));
    EXPECT_EQ(series.Fastest(), engine::BytesPerSecond(Block, 5 * Ms));
    // The points still cover the step from its first byte to its last, without a gap.
    const std::vector<engine::TSpeedPoint> points = series.Points();
    // The one point above the cap is for the intervals still gathering, which don't yet fill a
    // point.
    ASSERT_LE(points.size(), engine::TSpeedSeries::MostPoints + 1);
    std::int64_t expectedFrom = 0;
    std::int64_t pointNanoseconds = 0;
    for (const engine::TSpeedPoint& point : points) {
        // An assertion that stops the test, since after one gap the following points could fail in
        // their thousands.
        ASSERT_EQ(point.from, expectedFrom);
        expectedFrom = point.to;
        pointNanoseconds += point.nanoseconds;
    }
    EXPECT_EQ(expectedFrom, Intervals * Block);
    // Merging must add the times up, not average them, for this sum to stay exact.
    EXPECT_EQ(pointNanoseconds, nanoseconds);
}

TEST(SpeedSeries, MergedPointsKeepTheirPlaceAndTheirSpeed) {
    // Past the cap, pairs merge: the dip keeps its place and, gathered with its neighbour, most of its depth.
    engine::TSpeedSeries series;
    // Twice the cap makes the points merge in pairs two times over, so each holds four intervals.
    // The three extra ones are left gathering and form a last, shorter point, which is why the
    // expected count below rounds up.
    const std::int64_t count = engine::TSpeedSeries::MostPoints * 2 + 3;
    // Intervals 50,000 to 50,999 take ten times as long. Both ends of the dip are multiples of
    // four, so it falls on whole points, 12,500 to 12,749, and none straddles its edge.
    for (std::int64_t i = 0; i < count; ++i) series.Add(i * Block, (i + 1) * Block, i / 1000 == 50 ? 10 * S : S);
    EXPECT_EQ(series.IntervalsPerPoint(), 4);
    const std::vector<engine::TSpeedPoint> points = series.Points();
    ASSERT_EQ(points.size(), static_cast<std::size_t>((count + 3) / 4));
    EXPECT_EQ(points.back().to, count * Block);  // the intervals still gathering are shown too
    for (const engine::TSpeedPoint& point : points) {
        const bool inDip = point.from >= 50'000 * Block && point.to <= 51'000 * Block;
        // Outside the dip a point is four blocks in 4 s, or one block a second; inside, four
        // blocks in 40 s, a tenth of that. Comparing with `inDip` checks both sides: a slow point
        // outside fails as surely as a fast one inside.
        EXPECT_EQ(engine::BytesPerSecond(point.to - point.from, point.nanoseconds) < Block / 2, inDip)
            << "point from block " << point.from / Block;
    }
    // The mean is total bytes over total time, not the average of the points' speeds, so slow
    // stretches weigh by how long they lasted.
    EXPECT_EQ(series.Mean(), engine::BytesPerSecond(series.Bytes(), series.Nanoseconds()));
}

TEST(SpeedSeries, RatesNeverDivideByZeroNorOverflow) {
    struct TRate {
        std::int64_t bytes, nanoseconds, expected;
    };
    // For 2 TiB the plain product would be about 2.2 × 10^21, past the 9.2 × 10^18 an int64 can
    // hold. The exact quotient is 2,199,023,255.552, so that case checks the rounding as well.
    const TRate cases[] = {
        {Block, S, Block},
        {0, 5 * S, 0},
        {1000, 0, 1'000'000'000'000},                             // no time at all counts as a nanosecond
        {std::int64_t{2} << 40, 1000 * S, 2'199'023'256},  // 2 TiB: bytes × 10^9 would overflow
        {3, 2 * S, 2},                                             // 1.5 rounds up
    };
    for (const TRate& c : cases)
        EXPECT_EQ(engine::BytesPerSecond(c.bytes, c.nanoseconds), c.expected) << c.bytes << " B in " << c.nanoseconds;
}

TEST(SpeedClasses, ThresholdsInMillionsOfBytes) {
    struct TClassCase {
        std::int64_t bytesPerSecond;
        const char* classes;
    };
    // A threshold belongs to its class, and one byte a second less does not reach it, hence the
    // pairs around the limits. Only the highest mark of a family is named: at 30 million U3
    // replaces U1 and V30 replaces V10, while classe 10 stays.
    const TClassCase cases[] = {
        {0, "aucune classe"},
        {1'999'999, "aucune classe"},
        {2'000'000, "classe 2"},
        {4'000'000, "classe 4"},
        {5'999'999, "classe 4"},
        {6'000'000, "classe 6, V6"},
        {9'990'000, "classe 6, V6"},  // 9.99 MB/s
        {9'999'999, "classe 6, V6"},
        {10'000'000, "classe 10, U1, V10"},  // 10.0 MB/s
        {10'485'760, "classe 10, U1, V10"},  // the program's 10.00 Mo/s
        {29'999'999, "classe 10, U1, V10"},
        {30'000'000, "classe 10, U3, V30"},
        {59'999'999, "classe 10, U3, V30"},
        {60'000'000, "classe 10, U3, V60"},
        {89'999'999, "classe 10, U3, V60"},
        {90'000'000, "classe 10, U3, V90"},
        {400'000'000, "classe 10, U3, V90"},
    };
    for (const TClassCase& c : cases) EXPECT_EQ(engine::SpeedClassesText(c.bytesPerSecond), c.classes) << c.bytesPerSecond;

    // The figure is shown in binary units but classed in millions of bytes: 13,002,342 / 1,048,576
    // gives 12.40, and the 13 million reach V10 but not V30.
    EXPECT_EQ(engine::SustainedWriteText(13'002'342), "Écriture soutenue minimale : 12.40 Mo/s — classe 10, U1, V10");
    EXPECT_EQ(engine::SustainedWriteText(1'000'000), "Écriture soutenue minimale : 976.56 Ko/s — aucune classe");
}

TEST(SpeedFigures, TheReportLinesAndTheSummaryLine) {
    engine::TTestSpeeds speeds;
    // The interval's step decides whether it counts as writing or reading. The write mean is 6 MiB
    // over 2 s, 3.00 Mo/s.
    speeds.Add({Fill, 0, 10 * Block, S});           // 5.00 Mo/s
    speeds.Add({Fill, 10 * Block, 12 * Block, S});  // 1.00 Mo/s: too slow for class 2
    speeds.Add({ReadBack, 0, 12 * Block, 2 * S});   // 3.00 Mo/s
    EXPECT_EQ(engine::SpeedFigureLines(speeds),
              (std::vector<std::string>{"Vitesse d'écriture : min 1.00 Mo/s, moyenne 3.00 Mo/s, max 5.00 Mo/s",
                                        "Vitesse de lecture : min 3.00 Mo/s, moyenne 3.00 Mo/s, max 3.00 Mo/s",
                                        "Écriture soutenue minimale : 1.00 Mo/s — aucune classe"}));
    // Reading can happen under several steps, so the speeds remember which one they were measured
    // in.
    EXPECT_EQ(speeds.readStep, ReadBack);
    // With no interval added there are no lines at all, rather than lines of zeros.
    EXPECT_TRUE(engine::SpeedFigureLines(engine::TTestSpeeds()).empty());

    // The duration is in milliseconds, and the summary's speed counts both directions: 6 MiB
    // written and 6 MiB read in 4 s give 3.00 Mo/s. A slowest speed of -1, as in the second
    // summary below, means none was measured and drops the end of the line.
    const engine::TTestFigures figures{0, 12 * Block, 12 * Block, 4000, speeds.write.Slowest()};
    EXPECT_EQ(engine::SummaryLine(engine::TTestId::FreeSpace, engine::TOutcome::Passed, figures),
              "Test de l'espace libre : réussi — 6.00 Mo écrits, 6.00 Mo relus en 4.0 s (3.00 Mo/s) ; "
              "écriture la plus lente : 1.00 Mo/s");
    // Nothing measured: the line as it always was.
    EXPECT_EQ(engine::SummaryLine(engine::TTestId::FreeSpace, engine::TOutcome::Stopped, {0, 0, 0, 10, -1}),
              "Test de l'espace libre : arrêté — 0.00 octet(s) écrits, 0.00 octet(s) relus en 0.0 s (0.00 octet(s)/s)");
}

// The intervals of one step follow one another from its first byte to its last.
void ExpectStepCovered(const std::vector<engine::TSpeedInterval>& intervals, TStep step, std::int64_t bytes) {
    // Holds the end of the last interval seen for this step; the next must begin exactly there, so
    // a gap and an overlap both fail.
    std::int64_t from = 0;
    int count = 0;
    for (const engine::TSpeedInterval& interval : intervals) {
        // The list mixes the steps of a whole test, so the others are passed over without breaking
        // the chain.
        if (interval.step != step) continue;
        EXPECT_EQ(interval.from, from) << "interval " << count << " of step " << static_cast<int>(step);
        EXPECT_GT(interval.nanoseconds, 0);
        from = interval.to;
        ++count;
    }
    // Needed beside the check on bytes: with none expected, an empty list would satisfy that one.
    EXPECT_GE(count, 1) << "step " << static_cast<int>(step);
    EXPECT_EQ(from, bytes) << "step " << static_cast<int>(step);
}

TEST(SpeedMeter, MeasuresTheRealTestsFromTheirFirstByteToTheirLast) {
    testsupport::TmpfsMount drive(12 * Block);
    // Skipping leaves the test function, so without the mount the analysis part below doesn't run
    // either.
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    // The option changes the step under which the file is read back, and the speeds must follow
    // it.
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "checked" : "unchecked");
        TBehindMeter behind;
        // No scripted clock this time, so the durations can't be foretold: only the positions are
        // checked exactly, and the times only for being above zero.
        engine::TSpeedMeter meter(behind);
        engine::TFreeSpaceTest test(meter, platform::RealSystemServices(), engine::TFreeSpaceOptions{verify});
        ASSERT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
        ASSERT_GT(test.BytesWritten(), 0);
        ExpectStepCovered(behind.intervals, Fill, test.BytesWritten());
        ExpectStepCovered(behind.intervals, verify ? TStep::VerifyingTempFile : ReadBack, test.BytesReadBack());
        // The last step's speed must therefore have come before the end of the test, not after it.
        EXPECT_EQ(behind.events.back(), "ended");
    }

    // The analysis: the files' bytes, a short last block included.
    std::ofstream(drive.Path() + "/a", std::ios::binary) << std::string(Block + 300, 'a');
    // The temporary stream closes at the end of its statement, so the file has its full size
    // before the analysis starts.
    std::ofstream(drive.Path() + "/b", std::ios::binary) << std::string(4000, 'b');
    TBehindMeter behind;
    engine::TSpeedMeter meter(behind);
    engine::TFolderAnalysis analysis(meter);
    ASSERT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Passed);
    // Positions run on from file to file: 524,288 + 300 + 4,000 = 528,588 bytes. The sum allows
    // for these two files only, so anything the fills had left on the drive would make it fail.
    ExpectStepCovered(behind.intervals, TStep::ReadingFile, Block + 300 + 4000);
}

}  // namespace
