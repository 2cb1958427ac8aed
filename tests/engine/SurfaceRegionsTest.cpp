// The surface scan's pure parts: how a block's time is classed against the
// median, what the regions add up to, and how they are paced for a reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/surface/RegionPacer.h"
#include "engine/surface/SurfaceScan.h"
#include "engine/surface/SurfaceTally.h"
#include "engine/surface/SurfaceTiming.h"
#include "support/TempDir.h"

namespace {

using engine::TSurfaceRegion;
using engine::TSurfaceState;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Ms = 1'000'000;

TEST(SurfaceTiming, ClassesABlockAgainstTheMedianOfThoseBefore) {
    engine::TSurfaceTiming timing;
    // Forty blocks of 4 MiB at 10 ms a MiB: the median.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(timing.Classify(4 * MiB, 40 * Ms), TSurfaceState::Normal);
    struct Case {
        std::int64_t bytes, nanoseconds;
        TSurfaceState state;
    };
    const Case cases[] = {
        {4 * MiB, 120 * Ms, TSurfaceState::Normal},    // 3 times
        {4 * MiB, 170 * Ms, TSurfaceState::Slow},      // 4.25 times
        {4 * MiB, 600 * Ms, TSurfaceState::Slow},      // 15 times
        {4 * MiB, 700 * Ms, TSurfaceState::VerySlow},  // 17.5 times
        {MiB / 2, 30 * Ms, TSurfaceState::Slow},       // a short last block: 6 times per MiB
        {MiB / 8, 20 * Ms, TSurfaceState::Normal},     // 16 times per MiB, but a hiccup of 20 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.nanoseconds / Ms) + " ms");
        EXPECT_EQ(timing.Classify(c.bytes, c.nanoseconds), c.state);
    }
    EXPECT_NEAR(timing.MedianNanosecondsPerMiB(), 10.0 * Ms, 10.0 * Ms * 0.05);
}

TEST(SurfaceTally, AddsTheRegionsAndKeepsTheCostliestSlowStretches) {
    engine::TSurfaceTally tally;
    std::int64_t at = 0;
    const auto add = [&](std::int64_t length, TSurfaceState state, std::int64_t nanoseconds) {
        tally.Add({at, length, nanoseconds, state});
        at += length;
    };
    add(10 * MiB, TSurfaceState::Normal, 100 * Ms);
    add(MiB, TSurfaceState::Slow, 50 * Ms);
    add(MiB, TSurfaceState::Slow, 60 * Ms);  // joins the one before
    add(MiB, TSurfaceState::VerySlow, 900 * Ms);  // another state: its own stretch
    add(4096, TSurfaceState::Unreadable, 0);
    add(3 * MiB, TSurfaceState::NotRead, 0);
    // Thirty more slow stretches, each a little costlier, between normal blocks.
    for (int i = 0; i < 30; ++i) {
        add(MiB, TSurfaceState::Normal, 10 * Ms);
        add(MiB, TSurfaceState::Slow, (200 + i) * Ms);
    }
    EXPECT_EQ(tally.BytesRead(), 10 * MiB + 3 * MiB + 60 * MiB);
    EXPECT_EQ(tally.UnreadableBytes(), 4096);
    EXPECT_EQ(tally.NotReadBytes(), 3 * MiB);
    EXPECT_EQ(tally.Covered(), at);
    const std::vector<TSurfaceRegion> slow = tally.SlowRegions();
    ASSERT_EQ(slow.size(), engine::TSurfaceTally::MostSlowRegions);
    // The very slow one (900 ms) and the 19 costliest of the thirty, in the device's order.
    EXPECT_EQ(slow[0].offset, 12 * MiB);
    EXPECT_EQ(slow[0].state, TSurfaceState::VerySlow);
    EXPECT_EQ(slow[1].nanoseconds, 211 * Ms);
    EXPECT_EQ(slow.back().nanoseconds, 229 * Ms);
    for (std::size_t i = 1; i < slow.size(); ++i) EXPECT_GT(slow[i].offset, slow[i - 1].offset);
}

TEST(RegionPacer, JoinsOneStateAndGivesOutAtMostFourASecond) {
    engine::TRegionPacer pacer;
    std::vector<TSurfaceRegion> out;
    std::int64_t at = 0;
    const auto add = [&](std::int64_t length, TSurfaceState state, std::int64_t now) {
        if (const auto region = pacer.Add({at, length, Ms, state}, now)) out.push_back(*region);
        at += length;
    };
    // A sound stretch for 0.9 s, block by block: one region held.
    for (int i = 0; i < 9; ++i) add(MiB, TSurfaceState::Normal, i * 100 * Ms);
    EXPECT_TRUE(out.empty());
    // Another state: the sound stretch goes out, whole.
    add(MiB, TSurfaceState::Slow, 950 * Ms);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].offset, 0);
    EXPECT_EQ(out[0].length, 9 * MiB);
    EXPECT_EQ(out[0].nanoseconds, 9 * Ms);
    EXPECT_EQ(out[0].state, TSurfaceState::Normal);
    // Sooner than 250 ms after it, changes wait their turn, each with its own state.
    add(4096, TSurfaceState::Unreadable, 1000 * Ms);
    add(MiB, TSurfaceState::Normal, 1100 * Ms);
    EXPECT_EQ(out.size(), 1u);
    add(MiB, TSurfaceState::Normal, 1250 * Ms);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].offset, 9 * MiB);
    EXPECT_EQ(out[1].length, MiB);
    EXPECT_EQ(out[1].state, TSurfaceState::Slow);
    for (int i = 1; i <= 12; ++i) add(MiB, TSurfaceState::Normal, 1250 * Ms + i * 100 * Ms);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].offset, 10 * MiB);
    EXPECT_EQ(out[2].length, 4096);
    EXPECT_EQ(out[2].state, TSurfaceState::Unreadable);
    // One state held a second goes out, so that the map moves on a sound device.
    EXPECT_EQ(out[3].offset, 10 * MiB + 4096);
    EXPECT_EQ(out[3].state, TSurfaceState::Normal);
    const std::vector<TSurfaceRegion> last = pacer.Flush();
    ASSERT_EQ(last.size(), 1u);
    out.insert(out.end(), last.begin(), last.end());
    EXPECT_TRUE(pacer.Flush().empty());
    // Contiguous, in order, to the end.
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].offset, out[i - 1].offset + out[i - 1].length);
    EXPECT_EQ(out.back().offset + out.back().length, at);
}

TEST(RegionPacer, ABurstJoinsSpeedClassesButNeverWidensAFault) {
    engine::TRegionPacer pacer;
    std::vector<TSurfaceRegion> out;
    std::int64_t at = 0;
    // Ten regions within 10 ms, normal and slow in turn, and one unreadable sector among them.
    for (int i = 0; i < 10; ++i) {
        const TSurfaceState state = i == 7 ? TSurfaceState::Unreadable : i % 2 ? TSurfaceState::Slow : TSurfaceState::Normal;
        const std::int64_t length = i == 7 ? 512 : MiB;
        if (const auto region = pacer.Add({at, length, Ms, state}, i * Ms)) out.push_back(*region);
        at += length;
    }
    const std::vector<TSurfaceRegion> waiting = pacer.Flush();
    out.insert(out.end(), waiting.begin(), waiting.end());
    std::int64_t told = 0;
    for (const TSurfaceRegion& region : out) {
        EXPECT_EQ(region.offset, told);
        told += region.length;
    }
    EXPECT_EQ(told, at);
    // The sector is told alone; the speed classes around it joined under the slower one.
    const auto sector = std::find_if(out.begin(), out.end(), [](const auto& r) { return r.state == TSurfaceState::Unreadable; });
    ASSERT_NE(sector, out.end());
    EXPECT_EQ(sector->offset, 7 * MiB);
    EXPECT_EQ(sector->length, 512);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& r) { return r.state == TSurfaceState::Unreadable; }), 1);
    EXPECT_EQ(out.back().offset, 7 * MiB + 512);
    EXPECT_EQ(out.back().length, 2 * MiB);
    EXPECT_EQ(out.back().nanoseconds, 2 * Ms);
    EXPECT_EQ(out.back().state, TSurfaceState::Slow);
    // Within the pace: the first at once, then no more than the room waiting.
    EXPECT_LE(out.size(), 1 + engine::TRegionPacer::MostWaiting + 2);
}

// The regions the scan tells of a fast device of 512 MiB with thirty small
// unreadable runs 16 MiB apart, as it reads them: blocks of 4 MiB, a failing
// block in halves down to the sector; each region `step` after the one before.
std::vector<TSurfaceRegion> PacedThirtyRuns(std::int64_t step, std::vector<std::pair<std::int64_t, std::int64_t>>& runs) {
    constexpr std::int64_t Size = 512 * MiB, Block = 4 * MiB, Sector = 512;
    runs.clear();
    for (int i = 0; i < 30; ++i) runs.emplace_back(i * 16 * MiB + 5 * MiB + 4096, i * 16 * MiB + 5 * MiB + 4096 + 8192);
    const auto faulty = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(runs.begin(), runs.end(), [&](const auto& run) { return run.first < to && from < run.second; });
    };
    engine::TRegionPacer pacer;
    std::vector<TSurfaceRegion> out;
    std::int64_t now = 0;
    const auto tell = [&](std::int64_t offset, std::int64_t length, TSurfaceState state) {
        now += step;
        if (const auto region = pacer.Add({offset, length, step, state}, now)) out.push_back(*region);
    };
    const std::function<void(std::int64_t, std::int64_t)> pieces = [&](std::int64_t offset, std::int64_t length) {
        if (!faulty(offset, offset + length)) return tell(offset, length, TSurfaceState::Normal);
        if (length <= Sector) return tell(offset, length, TSurfaceState::Unreadable);
        const std::int64_t half = length / 2 / Sector * Sector;
        pieces(offset, half);
        pieces(offset + half, length - half);
    };
    for (std::int64_t at = 0; at < Size; at += Block) pieces(at, Block);
    const std::vector<TSurfaceRegion> last = pacer.Flush();
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

TEST(RegionPacer, TellsThirtySmallRunsExactlyAtAnyPace) {
    for (const std::int64_t step : {Ms / 10, 5 * Ms, 100 * Ms}) {
        SCOPED_TRACE(std::to_string(step) + " ns a region");
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;
        const std::vector<TSurfaceRegion> out = PacedThirtyRuns(step, runs);
        std::int64_t at = 0, unreadable = 0, nanoseconds = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> told;
        for (const TSurfaceRegion& region : out) {
            ASSERT_EQ(region.offset, at);
            at += region.length;
            nanoseconds += region.nanoseconds;
            if (region.state != TSurfaceState::Unreadable) continue;
            unreadable += region.length;
            if (!told.empty() && told.back().second == region.offset)
                told.back().second = at;
            else
                told.emplace_back(region.offset, at);
        }
        EXPECT_EQ(at, 512 * MiB);
        EXPECT_EQ(unreadable, 30 * 8192);  // 245,760 bytes, as the error lines say
        EXPECT_EQ(told, runs);
        // Paced still: four a second, and where faults pile up no more than a few per run.
        EXPECT_LE(static_cast<std::int64_t>(out.size()), 4 * nanoseconds / 1'000'000'000 + 3 * 30 + 2) << out.size();
    }
}

// The platform's block device on an image file, through the scan, on every host.
class RegionsSeen : public engine::TEventHandler {
public:
    void SurfaceOpened(const engine::TSurfaceFacts& facts) override { size = facts.size; }
    void SurfaceRegion(const TSurfaceRegion& region) override { regions.push_back(region); }
    void ErrorLine(std::string_view, std::string_view message) override { errors.emplace_back(message); }
    std::int64_t size = -1;
    std::vector<TSurfaceRegion> regions;
    std::vector<std::string> errors;
};

TEST(SurfaceScan, ReadsAnImageFileToItsLastByte) {
    testsupport::TempDir folder;
    constexpr std::int64_t Size = 9 * MiB + 512;  // its last block shorter than the others
    const std::string image = folder.WriteFile("disque.img", Size, 'd');
    RegionsSeen seen;
    EXPECT_EQ(engine::TSurfaceScan(seen, {2 * MiB}).Run(image), engine::TOutcome::Passed);
    EXPECT_EQ(seen.size, Size);
    EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();
    std::int64_t at = 0;
    for (const TSurfaceRegion& region : seen.regions) {
        EXPECT_EQ(region.offset, at);
        EXPECT_NE(region.state, TSurfaceState::Unreadable);
        EXPECT_NE(region.state, TSurfaceState::NotRead);
        at += region.length;
    }
    EXPECT_EQ(at, Size);
    // A folder is no device: nothing starts.
    RegionsSeen none;
    EXPECT_EQ(engine::TSurfaceScan(none).Run(folder.Path()), engine::TOutcome::NotStarted);
    EXPECT_EQ(none.errors.size(), 1u);
    EXPECT_TRUE(none.regions.empty());
}

}  // namespace
