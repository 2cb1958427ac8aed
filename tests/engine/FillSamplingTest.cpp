// The checked fill's look back at what it wrote: when a pass comes and which
// pieces it reads, how a piece is judged, the capacity a lost end gives, and
// the sampler on a real file that another stream is still writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/BlockBuffer.h"
#include "engine/freespace/FillSampler.h"
#include "engine/freespace/ReadBackCheck.h"
#include "engine/freespace/SamplePlan.h"
#include "engine/SectorStamp.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/MediumReader.h"
#include "support/TempDir.h"

namespace {

using engine::TSamplePlan;
constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Piece = TSamplePlan::PieceSize;

TEST(SamplePlan, APassComesEveryIntervalWhileItsReadsStayWithinTheirShareOfTheTime) {
    TSamplePlan plan;
    EXPECT_FALSE(plan.PassDue(TSamplePlan::LeastInterval - engine::BlockSize, 1.0));
    EXPECT_TRUE(plan.PassDue(TSamplePlan::LeastInterval, 1.0));
    // Passes of 0.25 s in all: the next waits until the fill has taken 5 s (4 % of
    // it, plus the allowance of 0.05 s).
    plan.PassDone(64 * TSamplePlan::LeastInterval, 0.25);
    EXPECT_FALSE(plan.PassDue(65 * TSamplePlan::LeastInterval - engine::BlockSize, 10.0));
    EXPECT_FALSE(plan.PassDue(65 * TSamplePlan::LeastInterval, 4.9));
    EXPECT_TRUE(plan.PassDue(65 * TSamplePlan::LeastInterval, 5.0));
    // However the budget stands, a pass once the fill has gone an eighth further.
    plan.PassDone(64 * TSamplePlan::LeastInterval, 100.0);
    EXPECT_FALSE(plan.PassDue(72 * TSamplePlan::LeastInterval - engine::BlockSize, 100.0));
    EXPECT_TRUE(plan.PassDue(72 * TSamplePlan::LeastInterval, 100.0));
    // A first slow read within the allowance holds nothing back.
    TSamplePlan early;
    early.PassDone(TSamplePlan::LeastInterval, 0.04);
    EXPECT_TRUE(early.PassDue(2 * TSamplePlan::LeastInterval, 0.01));
}

TEST(SamplePlan, APassReadsTheFirstAndNewestPiecesAndSpreadsTheRestOverAllThatWasWritten) {
    TSamplePlan plan;
    EXPECT_TRUE(plan.NextPass(Piece - 1).empty());  // not one whole piece on the medium yet
    std::set<std::int64_t> eighths;
    const std::int64_t onMedium = 64 * MiB + 1000;
    for (int pass = 0; pass < 16; ++pass) {
        const std::vector<std::int64_t> pieces = plan.NextPass(onMedium);
        ASSERT_EQ(pieces.size(), 4u);
        EXPECT_EQ(pieces[0], 0);
        EXPECT_EQ(pieces[1], 64 * MiB - Piece);  // the newest whole piece
        EXPECT_EQ(std::set<std::int64_t>(pieces.begin(), pieces.end()).size(), pieces.size());
        for (const std::int64_t offset : pieces) {
            EXPECT_EQ(offset % Piece, 0);
            EXPECT_LE(offset + Piece, onMedium);
        }
        eighths.insert(pieces[2] / (8 * MiB));
        eighths.insert(pieces[3] / (8 * MiB));
    }
    // Sixteen passes come back to every eighth of what was written.
    EXPECT_EQ(eighths.size(), 8u);
    // A single piece on the medium: one read, not the same piece four times.
    EXPECT_EQ(plan.NextPass(Piece), std::vector<std::int64_t>{0});
}

TEST(FillSampling, APieceIsKeptOverwrittenOrLost) {
    const engine::TSectorStamp stamp(42);
    const engine::TSectorStamp otherRun(43);
    const std::int64_t at = 10 * MiB;
    std::vector<std::uint8_t> piece(Piece);
    struct Case {
        const char* name;
        std::function<void(std::uint8_t*)> make;
        bool kept;
        engine::TEarlyStopReason reason;
        std::int64_t offset;
    };
    const std::vector<Case> cases = {
        {"its own data", [&](std::uint8_t* p) { stamp.Stamp(p, Piece, at); }, true, {}, 0},
        {"data written at the test's start", [&](std::uint8_t* p) { stamp.Stamp(p, Piece, 0); }, false,
         engine::TEarlyStopReason::Overwritten, at},
        {"zeros from its third sector on",
         [&](std::uint8_t* p) {
             stamp.Stamp(p, Piece, at);
             std::memset(p + 2 * engine::SectorSize, 0, Piece - 2 * engine::SectorSize);
         },
         false, engine::TEarlyStopReason::Lost, at + 2 * engine::SectorSize},
        {"bytes of 0xFF", [&](std::uint8_t* p) { std::memset(p, 0xFF, Piece); }, false, engine::TEarlyStopReason::Lost, at},
        {"another run's data", [&](std::uint8_t* p) { otherRun.Stamp(p, Piece, at); }, false,
         engine::TEarlyStopReason::Lost, at},
        // A stamp of this run from past what was written cannot be there: not an alias.
        {"data of an offset not yet written", [&](std::uint8_t* p) { stamp.Stamp(p, Piece, 40 * MiB); }, false,
         engine::TEarlyStopReason::Lost, at},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(piece.data());
        const engine::TPieceJudgement judgement = engine::JudgePiece(stamp, piece.data(), Piece, at, 32 * MiB);
        EXPECT_EQ(judgement.kept, c.kept);
        if (c.kept) continue;
        EXPECT_EQ(judgement.reason, c.reason);
        EXPECT_EQ(judgement.offset, c.offset);
    }
}

// Lines of the check, kept as given.
class TLines : public engine::TEventHandler {
public:
    std::vector<std::string> lines;
    void ErrorLine(std::string_view, std::string_view message) override { lines.emplace_back(message); }
};

TEST(FillSampling, ALostEndGivesTheBytesKeptAsTheCapacityAndADamagedMiddleNone) {
    const engine::TSectorStamp stamp(7);
    const std::int64_t written = 4 * engine::BlockSize;
    engine::TBlockBuffer block = engine::MakeBlockBuffer();
    struct Case {
        const char* name;
        std::int64_t lostFrom, lostTo;  // sectors that read as zeros
        const char* capacity;           // in the summary, or nullptr for none
    };
    const std::vector<Case> cases = {
        {"the end lost", written - 3 * engine::BlockSize / 2, written, "1.25 Mo (1310720 octets)"},
        {"a run in the middle", 4096, 8192, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLines observer;
        engine::TReadBackCheck check(stamp, observer);
        for (std::int64_t offset = 0; offset < written; offset += engine::BlockSize) {
            stamp.Stamp(block.Data(), engine::BlockSize, offset);
            for (std::int64_t at = std::max(c.lostFrom, offset); at < std::min(c.lostTo, offset + engine::BlockSize); ++at)
                block[static_cast<std::size_t>(at - offset)] = 0;
            check.Check(block.Data(), engine::BlockSize, "f", offset, offset, written);
        }
        EXPECT_FALSE(check.Finish());
        ASSERT_FALSE(observer.lines.empty());
        const std::string& summary = observer.lines.back();
        if (c.capacity == nullptr) {
            EXPECT_EQ(summary.find("capacité"), std::string::npos) << summary;
            EXPECT_EQ(check.ProbableCapacity(), -1);
        } else {
            EXPECT_NE(summary.find(std::string("capacité réelle probable : ") + c.capacity), std::string::npos) << summary;
        }
    }
}

// The sampler on a file that a stream still holds open for writing, as the fill does.
TEST(FillSampling, ASamplerReadsWhatTheFillWroteFromTheMediumAndFindsWhatChangedUnderIt) {
    testsupport::TempDir dir;
    const std::vector<std::string> files = {dir / "fill.tmp"};
    std::vector<std::int64_t> sizes = {0};
    const engine::TSectorStamp stamp(99);
    engine::TBlockBuffer block = engine::MakeBlockBuffer();
    platform::TFileStream stream(files[0], platform::fmCreate | platform::fmShareRead);
    engine::TFillSampler sampler(stamp, files, sizes);
    const auto never = [] { return false; };
    while (sizes[0] < TSamplePlan::LeastInterval) {
        stamp.Stamp(block.Data(), engine::BlockSize, sizes[0]);
        stream.WriteBuffer(block.Data(), engine::BlockSize);
        stream.WriteBehind();
        sizes[0] += engine::BlockSize;
        if (sizes[0] < TSamplePlan::LeastInterval) {
            EXPECT_FALSE(sampler.PassIfDue(sizes[0], stream.OnMediumTo(), never).has_value());
        }
    }
    // A sound file: the pass finds nothing.
    EXPECT_FALSE(sampler.PassIfDue(sizes[0], stream.OnMediumTo(), never).has_value());

    // The first block written again over with the data of the second, as a drive that wraps does.
    stamp.Stamp(block.Data(), engine::BlockSize, engine::BlockSize);
    stream.SetSize(0);
    stream.WriteBuffer(block.Data(), engine::BlockSize);
    stream.SetSize(sizes[0]);
    stream.FlushToMedium();
    for (int more = 0; more < 16; ++more) {
        stamp.Stamp(block.Data(), engine::BlockSize, sizes[0]);
        stream.WriteBuffer(block.Data(), engine::BlockSize);
        sizes[0] += engine::BlockSize;
    }
    stream.FlushToMedium();
    // A sampler of its own, whose reads have not yet taken any of the fill's time: its pass is due.
    engine::TFillSampler later(stamp, files, sizes);
    const auto fault = later.PassIfDue(sizes[0], sizes[0], never);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->stop.reason, engine::TEarlyStopReason::Overwritten);
    EXPECT_EQ(fault->stop.offset, 0);
    EXPECT_EQ(fault->stop.written, sizes[0]);
    EXPECT_EQ(fault->fileName, files[0]);
}

TEST(FillSampling, AFileShorterThanWhatWasWrittenIsUnreadable) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("short", 4096);
    platform::TMediumReader reader(file);
    engine::TBlockBuffer block = engine::MakeBlockBuffer();
    reader.ReadAt(block.Data(), 4096, 0);
    EXPECT_EQ(block[0], 'x');
    EXPECT_THROW(reader.ReadAt(block.Data(), 4096, 4096), platform::Exception);
    EXPECT_THROW(platform::TMediumReader(dir / "absent"), platform::Exception);
}

}  // namespace
