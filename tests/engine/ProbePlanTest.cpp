// The capacity probe's pure parts: where it writes, how a place read back is
// judged, and what the places together say of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/ProbeJudgement.h"
#include "engine/ProbePlan.h"
#include "engine/SectorStamp.h"

namespace {

using engine::TPlaceResult;
using engine::TPlaceState;
using engine::TProbeVerdict;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;

engine::TProbeSizes Sizes(std::int64_t claimed) {
    engine::TProbeSizes sizes;
    sizes.claimed = claimed;
    return sizes;
}

// True when two of the places (or a place and a filler byte) land on one spot of a medium that wraps at `wrap`.
bool TwoPlacesMeet(const std::vector<std::int64_t>& places, std::int64_t wrap) {
    std::set<std::int64_t> spots;
    for (const std::int64_t place : places)
        if (!spots.insert(place % wrap).second) return true;
    return false;
}

TEST(ProbePlan, EveryWrapAtAMultipleOfAMiBBringsTwoPlacesTogether) {
    for (const std::int64_t claimed : {4 * GiB, 1 * GiB, 1000 * MiB + 4096, 64 * MiB, 32 * GiB}) {
        SCOPED_TRACE(claimed);
        const std::vector<std::int64_t> places = engine::FirstRoundPlaces(Sizes(claimed));
        ASSERT_TRUE(std::is_sorted(places.begin(), places.end()));
        EXPECT_EQ(places.front(), 0);
        EXPECT_EQ(places.back(), claimed / 4096 * 4096 - 4096);  // the last whole place
        for (std::int64_t wrap = MiB; wrap < claimed; wrap += MiB)
            if (!TwoPlacesMeet(places, wrap)) ADD_FAILURE() << "a wrap at " << wrap / MiB << " MiB goes unseen";
        // Few enough to be quick: a few times sqrt(claimed / 1 MiB).
        EXPECT_LE(static_cast<double>(places.size()), 4 * std::sqrt(static_cast<double>(claimed / MiB)) + 2);
    }
    EXPECT_TRUE(engine::FirstRoundPlaces(Sizes(4096)).size() == 1);
    EXPECT_TRUE(engine::FirstRoundPlaces(Sizes(4095)).empty());
}

TEST(ProbePlan, NarrowingSplitsTheUnknownStretchUntilAMiB) {
    const engine::TProbeSizes sizes = Sizes(4 * GiB);
    // Kept up to 192 MiB + 4 KiB, lost from the place at 256 MiB.
    const std::vector<std::int64_t> places = engine::NarrowingPlaces(sizes, 192 * MiB + 4096, 256 * MiB + 4096);
    ASSERT_EQ(places.size(), 64U);
    EXPECT_EQ(places.front() + 4096, 193 * MiB);  // places end on MiB boundaries
    EXPECT_EQ(places.back() + 4096, 256 * MiB);
    // A wider stretch takes a coarser step, never more than 64 places.
    const std::vector<std::int64_t> wide = engine::NarrowingPlaces(sizes, 4096, 2 * GiB + 4096);
    EXPECT_LE(wide.size(), 64U);
    EXPECT_GE(wide.size(), 32U);
    EXPECT_EQ((wide[1] - wide[0]) % MiB, 0);
    // Known to a MiB: done.
    EXPECT_TRUE(engine::NarrowingPlaces(sizes, 256 * MiB, 257 * MiB).empty());
}

TEST(ProbePlan, FillerAvoidsEveryPlaceAndOutweighsTheCache) {
    for (const std::int64_t claimed : {4 * GiB, 96 * MiB}) {
        const engine::TProbeSizes sizes = Sizes(claimed);
        std::vector<std::int64_t> places = engine::FirstRoundPlaces(sizes);
        const std::vector<engine::TByteRange> filler = engine::FillerRanges(sizes, places);
        std::int64_t total = 0;
        for (const engine::TByteRange& range : filler) {
            total += range.length;
            EXPECT_EQ(range.offset % 4096, 0);
            EXPECT_EQ(range.length % 4096, 0);
            EXPECT_LE(range.length, MiB);
            for (const std::int64_t place : places)
                EXPECT_TRUE(range.End() <= place || range.offset >= place + 4096) << range.offset << " meets " << place;
        }
        EXPECT_EQ(total, std::min(68 * MiB, claimed / 2)) << claimed;
    }
}

// A place as the medium gave it back.
std::vector<std::uint8_t> Stamped(const engine::TSectorStamp& stamp, std::int64_t offset) {
    std::vector<std::uint8_t> bytes(4096);
    stamp.Stamp(bytes.data(), 4096, offset);
    return bytes;
}

TEST(ProbeJudgement, APlaceIsKeptOverwrittenOrLostBySectors) {
    const engine::TSectorStamp stamp(42);
    const std::int64_t at = 300 * MiB;
    EXPECT_EQ(JudgePlace(stamp, Stamped(stamp, at).data(), 4096, at).state, TPlaceState::Kept);
    // The stamp of the place 256 MiB below: one spot for both.
    const TPlaceResult wrapped = JudgePlace(stamp, Stamped(stamp, at - 256 * MiB).data(), 4096, at);
    EXPECT_EQ(wrapped.state, TPlaceState::Overwritten);
    EXPECT_EQ(wrapped.aliasDistance, 256 * MiB);
    struct Case {
        std::uint8_t fill;
        engine::TLostContent lost;
    };
    for (const Case& c : {Case{0x00, engine::TLostContent::Zeros}, Case{0xFF, engine::TLostContent::Ones},
                          Case{0x5A, engine::TLostContent::OtherData}}) {
        std::vector<std::uint8_t> bytes = Stamped(stamp, at);
        std::fill(bytes.begin() + 1024, bytes.end(), c.fill);  // its first two sectors survived
        const TPlaceResult lost = JudgePlace(stamp, bytes.data(), 4096, at);
        EXPECT_EQ(lost.state, TPlaceState::Lost);
        EXPECT_EQ(lost.lost, c.lost);
    }
    // Another run's stamp is old data, not a wrap.
    EXPECT_EQ(JudgePlace(stamp, Stamped(engine::TSectorStamp(43), at).data(), 4096, at).state, TPlaceState::Lost);
}

std::vector<TPlaceResult> Places(std::vector<std::pair<std::int64_t, TPlaceState>> states) {
    std::vector<TPlaceResult> places;
    for (const auto& [offset, state] : states) {
        TPlaceResult place{offset, 4096, state};
        if (state == TPlaceState::Lost) place.lost = engine::TLostContent::Zeros;
        places.push_back(place);
    }
    return places;
}

TEST(ProbeJudgement, TheDeviceIsJudgedFromAllItsPlaces) {
    const std::int64_t claimed = 4 * GiB;
    constexpr auto K = TPlaceState::Kept, L = TPlaceState::Lost, U = TPlaceState::Unreadable;
    EXPECT_EQ(engine::JudgeDevice(Places({{0, K}, {MiB, K}, {claimed - 4096, K}}), claimed).verdict,
              TProbeVerdict::Authentic);
    EXPECT_EQ(engine::JudgeDevice(Places({{0, K}, {MiB, K}, {claimed - 4096, K}}), claimed).capacity, claimed);

    // A tail lost: the boundary between the last kept place and the first lost one, in any order.
    const engine::TProbeFinding loses =
        engine::JudgeDevice(Places({{512 * MiB, L}, {0, K}, {256 * MiB, K}, {768 * MiB, L}}), claimed);
    EXPECT_EQ(loses.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(loses.keptEnd, 256 * MiB + 4096);
    EXPECT_EQ(loses.lostEnd, 512 * MiB + 4096);
    EXPECT_EQ(loses.capacity, loses.keptEnd);
    EXPECT_EQ(loses.lost, engine::TLostContent::Zeros);
    const engine::TProbeFinding errors = engine::JudgeDevice(Places({{0, K}, {MiB, U}, {2 * MiB, U}}), claimed);
    EXPECT_EQ(errors.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(errors.lost, engine::TLostContent::Errors);
    EXPECT_EQ(engine::JudgeDevice(Places({{0, L}, {MiB, L}}), claimed).capacity, 0);

    // A fault below kept places: failing, its safe part the places before the fault.
    const engine::TProbeFinding failing =
        engine::JudgeDevice(Places({{0, K}, {MiB, K}, {2 * MiB, U}, {3 * MiB, K}}), claimed);
    EXPECT_EQ(failing.verdict, TProbeVerdict::Failing);
    EXPECT_EQ(failing.capacity, MiB + 4096);

    // A wrap: the greatest common divisor of the distances found, whatever else reads back.
    std::vector<TPlaceResult> wrapped = Places({{0, K}, {MiB, L}, {300 * MiB, TPlaceState::Overwritten},
                                                {20 * MiB, TPlaceState::Overwritten}});
    wrapped[2].aliasDistance = 900 * MiB;
    wrapped[3].aliasDistance = 600 * MiB;
    const engine::TProbeFinding wraps = engine::JudgeDevice(wrapped, claimed);
    EXPECT_EQ(wraps.verdict, TProbeVerdict::Wraps);
    EXPECT_EQ(wraps.capacity, 300 * MiB);
}

}  // namespace
