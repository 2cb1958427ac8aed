// The capacity probe's pure parts: where it writes, how a place read back is
// judged, and what the places and the filler's reads together say of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/probe/ProbeJudgement.h"
#include "engine/probe/ProbePlan.h"
#include "engine/SectorStamp.h"

namespace {

using engine::TLostContent;
using engine::TPlaceResult;
using engine::TPlaceState;
using engine::TProbeVerdict;
using engine::TStampRun;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;

engine::TProbeSizes Sizes(std::int64_t claimed, std::int64_t cacheBytes = 256 * MiB) {
    engine::TProbeSizes sizes;
    sizes.claimed = claimed;
    sizes.cacheBytes = cacheBytes;
    return sizes;
}

TEST(ProbePlan, PlacesCoverTheDeviceAndTheFillerAvoidsThem) {
    for (const engine::TProbeSizes& sizes : {Sizes(4 * GiB), Sizes(1000 * MiB + 4096), Sizes(64 * MiB),
                                             Sizes(32 * GiB), Sizes(2048 * GiB), Sizes(GiB, 8 * MiB)}) {
        SCOPED_TRACE(sizes.claimed);
        const std::vector<std::int64_t> places = engine::FirstRoundPlaces(sizes);
        ASSERT_GE(places.size(), 3U);
        ASSERT_TRUE(std::adjacent_find(places.begin(), places.end(), [](std::int64_t a, std::int64_t b) {
                        return b < a + 4096;
                    }) == places.end()) << "sorted, never overlapping";
        EXPECT_EQ(places.front(), 0);
        EXPECT_EQ(places.back(), sizes.claimed - 4096) << "the last place ends at the device's end";
        EXPECT_EQ(places[places.size() - 2], sizes.claimed - 8192);
        // Few enough to be quick: a few times sqrt(claimed / 1 MiB), a grid of the filler's length, or a few dozen.
        const double bound = std::max({std::sqrt(static_cast<double>(sizes.claimed / MiB)),
                                       static_cast<double>(sizes.claimed) / static_cast<double>(sizes.cacheBytes), 32.0});
        EXPECT_LE(static_cast<double>(places.size()), 2 * bound + 3);

        const std::vector<engine::TByteRange> filler = engine::FillerRanges(sizes, places);
        std::int64_t total = 0;
        for (const engine::TByteRange& range : filler) {
            total += range.length;
            EXPECT_EQ(range.offset % 4096, 0);
            EXPECT_EQ(range.length % 4096, 0);
            EXPECT_LE(range.length, sizes.fillerPiece);
            const auto next = std::lower_bound(places.begin(), places.end(), range.offset);
            EXPECT_TRUE(next == places.end() || range.End() <= *next) << range.offset << " meets " << *next;
            EXPECT_TRUE(next == places.begin() || *std::prev(next) + 4096 <= range.offset) << range.offset;
        }
        EXPECT_EQ(total, std::min(sizes.cacheBytes + sizes.fillerMargin,
                                  sizes.claimed - static_cast<std::int64_t>(places.size()) * 4096));
        EXPECT_LE(engine::GridStep(sizes), total) << "every grid place's wrap lands in the filler";
    }
    EXPECT_TRUE(engine::FirstRoundPlaces(Sizes(4096)).size() == 1);
    EXPECT_TRUE(engine::FirstRoundPlaces(Sizes(4095)).empty());
}

// The probe's first round reads every place after writing them all, and every
// filler range after the places' writes. On a drive that wraps at C, the
// place a (the first at or past C) and the address a − C share a spot: when
// both are read, the stamp that spot shows last lies at distances from them
// that differ by exactly C, and every distance the probe finds is a multiple
// of C, so their greatest common divisor is C. Checked for every wrap at a
// multiple of 4 KiB, in offsets.
TEST(ProbePlan, EveryWrapAtAMultipleOf4KiBHasTwoOfItsAddressesRead) {
    for (const engine::TProbeSizes& sizes : {Sizes(64 * MiB), Sizes(1000 * MiB + 4096), Sizes(GiB), Sizes(4 * GiB),
                                             Sizes(32 * GiB), Sizes(GiB, 8 * MiB)}) {
        SCOPED_TRACE(sizes.claimed);
        const std::vector<std::int64_t> places = engine::FirstRoundPlaces(sizes);
        const std::vector<engine::TByteRange> filler = engine::FillerRanges(sizes, places);
        const auto read = [&](std::int64_t offset) {
            if (std::binary_search(places.begin(), places.end(), offset)) return true;
            const auto range = std::upper_bound(filler.begin(), filler.end(), offset,
                                                [](std::int64_t at, const engine::TByteRange& r) { return at < r.offset; });
            return range != filler.begin() && offset + 4096 <= std::prev(range)->End();
        };
        int unseen = 0;
        for (std::int64_t wrap = 4096; wrap < sizes.claimed; wrap += 4096) {
            const std::int64_t a = *std::lower_bound(places.begin(), places.end(), wrap);
            if (!read(a - wrap) && ++unseen <= 5) ADD_FAILURE() << "a wrap at " << wrap << " is not measured exactly";
        }
        EXPECT_EQ(unseen, 0);
    }
}

TEST(ProbePlan, NarrowingSplitsTheUnknownStretchUntilAMiB) {
    const engine::TProbeSizes sizes = Sizes(4 * GiB);
    // Kept up to 192 MiB + 4 KiB, lost from the place at 256 MiB.
    const std::vector<std::int64_t> places = engine::NarrowingPlaces(sizes, 192 * MiB + 4096, 256 * MiB + 4096);
    ASSERT_EQ(places.size(), 256U);
    EXPECT_EQ((places.front() + 4096) % (256 * 1024), 0) << "places end on their step";
    EXPECT_EQ(places.front() + 4096, 192 * MiB + 256 * 1024);
    EXPECT_EQ(places.back() + 4096, 256 * MiB);
    // A wider stretch takes a coarser step, never more than 256 places.
    const std::vector<std::int64_t> wide = engine::NarrowingPlaces(sizes, 4096, 2 * GiB + 4096);
    EXPECT_LE(wide.size(), 256U);
    EXPECT_GE(wide.size(), 128U);
    EXPECT_EQ((wide[1] - wide[0]) % MiB, 0);
    // Known to a MiB: done.
    EXPECT_TRUE(engine::NarrowingPlaces(sizes, 256 * MiB, 257 * MiB).empty());
}

// A place as the medium gave it back.
std::vector<std::uint8_t> Stamped(const engine::TSectorStamp& stamp, std::int64_t offset, std::int64_t length = 4096) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    stamp.Stamp(bytes.data(), length, offset);
    return bytes;
}

TEST(ProbeJudgement, APlaceIsKeptOverwrittenOrLostBySectors) {
    const engine::TSectorStamp stamp(42);
    const std::int64_t at = 300 * MiB;
    std::vector<TStampRun> runs;
    EXPECT_EQ(JudgePlace(stamp, Stamped(stamp, at).data(), 4096, at, &runs).state, TPlaceState::Kept);
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].at, at);
    EXPECT_EQ(runs[0].sectors, 8);
    // The stamp of the place 256 MiB below: one spot for both.
    const TPlaceResult wrapped = JudgePlace(stamp, Stamped(stamp, at - 256 * MiB).data(), 4096, at);
    EXPECT_EQ(wrapped.state, TPlaceState::Overwritten);
    EXPECT_EQ(wrapped.aliasDistance, 256 * MiB);
    // A wrap at a byte count: the stamps lie off the sectors' bounds, found all the same.
    {
        std::vector<std::uint8_t> bytes(4096, 0x5A);
        const std::vector<std::uint8_t> other = Stamped(stamp, 1000 * 512, 4096);
        std::copy(other.begin(), other.end() - 100, bytes.begin() + 100);
        runs.clear();
        const TPlaceResult shifted = JudgePlace(stamp, bytes.data(), 4096, at, &runs);
        EXPECT_EQ(shifted.state, TPlaceState::Overwritten);
        EXPECT_EQ(shifted.lost, TLostContent::None) << "less than a sector before the first stamp is a cut one";
        ASSERT_EQ(runs.size(), 1U);
        EXPECT_EQ(runs[0].at, at + 100);
        EXPECT_EQ(runs[0].of, 1000 * 512);
        EXPECT_EQ(runs[0].sectors, 8) << "the last, cut by the read's end, matches as far as it goes";
    }
    struct Case {
        std::uint8_t fill;
        TLostContent lost;
    };
    for (const Case& c : {Case{0x00, TLostContent::Zeros}, Case{0xFF, TLostContent::Ones},
                          Case{0x5A, TLostContent::OtherData}}) {
        std::vector<std::uint8_t> bytes = Stamped(stamp, at);
        std::fill(bytes.begin() + 1024, bytes.end(), c.fill);  // its first two sectors survived
        const TPlaceResult lost = JudgePlace(stamp, bytes.data(), 4096, at);
        EXPECT_EQ(lost.state, TPlaceState::Lost);
        EXPECT_EQ(lost.lost, c.lost);
    }
    // One byte altered is a sector lost.
    std::vector<std::uint8_t> altered = Stamped(stamp, at);
    altered[3000] ^= 1;
    EXPECT_EQ(JudgePlace(stamp, altered.data(), 4096, at).lost, TLostContent::OtherData);
    // Another run's stamp is old data, not a wrap.
    EXPECT_EQ(JudgePlace(stamp, Stamped(engine::TSectorStamp(43), at).data(), 4096, at).state, TPlaceState::Lost);
}

std::vector<TPlaceResult> Places(std::vector<std::pair<std::int64_t, TPlaceState>> states) {
    std::vector<TPlaceResult> places;
    for (const auto& [offset, state] : states) {
        TPlaceResult place{offset, 4096, state};
        if (state == TPlaceState::Lost) place.lost = TLostContent::Zeros;
        places.push_back(place);
    }
    return places;
}

TEST(ProbeJudgement, TheDeviceIsJudgedFromAllItsPlaces) {
    const std::int64_t claimed = 4 * GiB;
    constexpr auto K = TPlaceState::Kept, L = TPlaceState::Lost, U = TPlaceState::Unreadable;
    const engine::TProbeFinding sound = engine::JudgeDevice(Places({{0, K}, {MiB, K}, {claimed - 4096, K}}), {}, claimed);
    EXPECT_EQ(sound.verdict, TProbeVerdict::Authentic);
    EXPECT_EQ(sound.capacity, claimed);

    // A tail lost: the boundary between the last kept place and the first lost one, in any order.
    const engine::TProbeFinding loses =
        engine::JudgeDevice(Places({{512 * MiB, L}, {0, K}, {256 * MiB, K}, {768 * MiB, L}}), {}, claimed);
    EXPECT_EQ(loses.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(loses.keptEnd, 256 * MiB + 4096);
    EXPECT_EQ(loses.lostEnd, 512 * MiB + 4096);
    EXPECT_EQ(loses.lostPlace, 512 * MiB);
    EXPECT_EQ(loses.capacity, loses.keptEnd);
    EXPECT_EQ(loses.lost, TLostContent::Zeros);
    const engine::TProbeFinding errors = engine::JudgeDevice(Places({{0, K}, {MiB, U}, {2 * MiB, U}}), {}, claimed);
    EXPECT_EQ(errors.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(errors.lost, TLostContent::Errors);
    EXPECT_EQ(engine::JudgeDevice(Places({{0, L}, {MiB, L}}), {}, claimed).capacity, 0);

    // A fault below kept places: failing, its safe part the places before the fault, narrowed like a tail.
    std::vector<TPlaceResult> faulty = Places({{0, K}, {MiB, K}, {2 * MiB, U}, {3 * MiB, K}});
    faulty[2].written = false;  // a filler block that would not read
    const engine::TProbeFinding failing = engine::JudgeDevice(faulty, {}, claimed);
    EXPECT_EQ(failing.verdict, TProbeVerdict::Failing);
    EXPECT_EQ(failing.capacity, MiB + 4096);
    EXPECT_EQ(failing.lostEnd, 2 * MiB + 4096);
    EXPECT_EQ(failing.lostPlace, -1) << "never written: nothing to write again";
}

TEST(ProbeJudgement, AWrapIsToldOnlyWhenItExplainsEveryStampFound) {
    const std::int64_t claimed = 4 * GiB;
    constexpr auto K = TPlaceState::Kept, O = TPlaceState::Overwritten;
    // Places at 0, 300 MiB and 600 MiB on a drive that wraps at 300 MiB: 0 and 300 MiB show the stamp
    // of 600 MiB, written last; the filler's read at 20 MiB shows nothing (never written over).
    std::vector<TPlaceResult> places = Places({{0, O}, {300 * MiB, O}, {600 * MiB, K}});
    const std::vector<TStampRun> runs = {{0, 600 * MiB, 8}, {300 * MiB, 600 * MiB, 8}, {600 * MiB, 600 * MiB, 8}};
    const engine::TProbeFinding wraps = engine::JudgeDevice(places, runs, claimed);
    EXPECT_EQ(wraps.verdict, TProbeVerdict::Wraps);
    EXPECT_EQ(wraps.capacity, 300 * MiB);

    // 300 MiB's stamp at 0 and at 600 MiB: a wrap at 300 MiB would show 600 MiB's, written last.
    places[1].state = K;
    places[2].state = O;
    const std::vector<TStampRun> inconsistent = {{0, 300 * MiB, 8}, {300 * MiB, 300 * MiB, 8}, {600 * MiB, 300 * MiB, 8}};
    const engine::TProbeFinding loses = engine::JudgeDevice(places, inconsistent, claimed);
    EXPECT_EQ(loses.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(loses.capacity, 0) << "300 MiB kept its own only as the last written there";
    EXPECT_EQ(loses.lost, TLostContent::RecentData);

    // The last data written past the capacity, read at every place past it: 600 MiB kept its own
    // only as the last written, its stamp shows at 300 MiB.
    std::vector<TPlaceResult> echo = Places({{0, K}, {300 * MiB, O}, {600 * MiB, K}});
    const std::vector<TStampRun> echoRuns = {{0, 0, 8}, {300 * MiB, 600 * MiB, 8}, {600 * MiB, 600 * MiB, 8},
                                             {100 * MiB, 600 * MiB, 8}};
    const engine::TProbeFinding lastData = engine::JudgeDevice(echo, echoRuns, claimed);
    EXPECT_EQ(lastData.verdict, TProbeVerdict::LosesWrites);
    EXPECT_EQ(lastData.capacity, 4096);
    EXPECT_EQ(lastData.lost, TLostContent::RecentData);
    EXPECT_EQ(lastData.lostPlace, 300 * MiB);
}

// A drive in memory: what it stores and gives back, as the faulty images do.
class MemoryDrive {
public:
    enum class Kind { Sound, Wraps, LosesZeros, KeepsLastPage };
    MemoryDrive(Kind kind, std::int64_t claimed, std::int64_t real)
        : FKind(kind), FReal(real), FBytes(static_cast<std::size_t>(kind == Kind::Wraps ? real : claimed)) {}

    void Write(const std::uint8_t* bytes, std::int64_t length, std::int64_t offset) {
        Move(offset, length, [&](std::uint8_t* stored, std::int64_t done, std::int64_t count) {
            if (stored != nullptr) std::memcpy(stored, bytes + done, static_cast<std::size_t>(count));
        });
    }
    void Read(std::uint8_t* bytes, std::int64_t length, std::int64_t offset) {
        Move(offset, length, [&](const std::uint8_t* stored, std::int64_t done, std::int64_t count) {
            if (stored != nullptr) std::memcpy(bytes + done, stored, static_cast<std::size_t>(count));
            else std::memset(bytes + done, 0, static_cast<std::size_t>(count));
        });
    }

private:
    // Calls `move(where it is stored, bytes done, count)` for each stretch of [offset, offset + length) that
    // one stored stretch holds; nullptr where nothing holds it (a limbo of zeros).
    template <typename Mover>
    void Move(std::int64_t offset, std::int64_t length, Mover move) {
        for (std::int64_t done = 0; done < length;) {
            const std::int64_t at = offset + done;
            std::int64_t count = length - done;
            std::uint8_t* stored = nullptr;
            if (FKind == Kind::Wraps) {
                count = std::min(count, FReal - at % FReal);
                stored = FBytes.data() + at % FReal;
            } else if (at < FReal || FKind == Kind::Sound) {
                if (FKind != Kind::Sound) count = std::min(count, FReal - at);
                stored = FBytes.data() + at;
            } else if (FKind == Kind::KeepsLastPage) {
                count = std::min(count, 4096 - at % 4096);
                stored = FPage.data() + at % 4096;
            }
            move(stored, done, count);
            done += count;
        }
    }

    Kind FKind;
    std::int64_t FReal;
    std::vector<std::uint8_t> FBytes;
    std::vector<std::uint8_t> FPage = std::vector<std::uint8_t>(4096);
};

// The first round as the probe runs it: the places written in order, the filler read and written back,
// the places read.
engine::TProbeFinding FirstRound(MemoryDrive& drive, const engine::TProbeSizes& sizes) {
    const engine::TSectorStamp stamp(7);
    const std::vector<std::int64_t> offsets = engine::FirstRoundPlaces(sizes);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(sizes.fillerPiece));
    for (const std::int64_t offset : offsets) {
        stamp.Stamp(buffer.data(), 4096, offset);
        drive.Write(buffer.data(), 4096, offset);
    }
    std::vector<TStampRun> runs;
    for (const engine::TByteRange& range : engine::FillerRanges(sizes, offsets)) {
        drive.Read(buffer.data(), range.length, range.offset);
        engine::FindStampRuns(stamp, buffer.data(), range.length, range.offset, runs);
        drive.Write(buffer.data(), range.length, range.offset);
    }
    std::vector<TPlaceResult> places;
    for (const std::int64_t offset : offsets) {
        drive.Read(buffer.data(), 4096, offset);
        places.push_back(engine::JudgePlace(stamp, buffer.data(), 4096, offset, &runs));
    }
    return engine::JudgeDevice(places, runs, sizes.claimed);
}

TEST(ProbeJudgement, TheFirstRoundMeasuresAWrapAtAnyByteCount) {
    const engine::TProbeSizes sizes = Sizes(16 * MiB, 4 * MiB);  // a grid of 4 MiB, 8 MiB of filler
    for (const std::int64_t wrap : {std::int64_t{4096}, std::int64_t{12288}, 100 * 4096 + std::int64_t{0}, MiB - 4096,
                                    3 * MiB + 4096, 4 * MiB, 5 * MiB + 512, std::int64_t{250000},
                                    std::int64_t{7999999}, 8 * MiB + 4096, 8 * MiB + 12288, 12 * MiB + 12288,
                                    16 * MiB - 8192, 16 * MiB - 4096 - 100}) {
        SCOPED_TRACE(wrap);
        MemoryDrive drive(MemoryDrive::Kind::Wraps, sizes.claimed, wrap);
        const engine::TProbeFinding finding = FirstRound(drive, sizes);
        EXPECT_EQ(finding.verdict, TProbeVerdict::Wraps);
        EXPECT_EQ(finding.capacity, wrap);
    }
}

TEST(ProbeJudgement, TheFirstRoundNeverOverstatesADriveThatLosesWrites) {
    const engine::TProbeSizes sizes = Sizes(16 * MiB, 4 * MiB);
    struct Case {
        MemoryDrive::Kind kind;
        std::int64_t real;
        TProbeVerdict verdict;
        TLostContent lost;
    };
    for (const Case& c : {Case{MemoryDrive::Kind::Sound, 16 * MiB, TProbeVerdict::Authentic, TLostContent::None},
                          Case{MemoryDrive::Kind::LosesZeros, 10 * MiB, TProbeVerdict::LosesWrites, TLostContent::Zeros},
                          Case{MemoryDrive::Kind::KeepsLastPage, 10 * MiB, TProbeVerdict::LosesWrites,
                               TLostContent::RecentData},
                          Case{MemoryDrive::Kind::KeepsLastPage, 6 * MiB + 4096, TProbeVerdict::LosesWrites,
                               TLostContent::RecentData},  // its page also read by the filler
                          Case{MemoryDrive::Kind::KeepsLastPage, 16 * MiB - 6144, TProbeVerdict::LosesWrites,
                               TLostContent::RecentData}}) {  // between the last two places
        SCOPED_TRACE(c.real);
        MemoryDrive drive(c.kind, sizes.claimed, c.real);
        const engine::TProbeFinding finding = FirstRound(drive, sizes);
        EXPECT_EQ(finding.verdict, c.verdict);
        EXPECT_EQ(finding.lost, c.lost);
        EXPECT_LE(finding.capacity, c.real);
    }
}

}  // namespace
