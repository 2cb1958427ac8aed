// The engine's events, in the order the work happens, as the window, the
// command line and the benchmark receive them. Plain GoogleTest: no Qt at all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/analysis/FolderAnalysisEngine.h"
#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/freespace/ReadBackCheck.h"
#include "engine/SectorStamp.h"
#include "platform/HostPlatform.h"
#include "platform/SystemCalls.h"
#include "support/TempDir.h"

namespace {

// 524288 bytes, as the expected strings below spell out: "size 524289" is Block + 1 and "fill from
// 1572864" is 3 * Block. Changing engine::BlockSize means rewriting those strings.
constexpr std::int64_t Block = engine::BlockSize;

// Writes each event as one line of text; can ask for a stop after some blocks.
class TRecorder : public engine::TEventHandler {
public:
    std::vector<std::string> events;
    // Negative means no stop at all. With n >= 0 the stop is asked for as soon as n blocks have
    // been reported, so 0 would ask for it before the first one.
    int stopAfterBlocks = -1;

    // FBlocks is never reset, not even when a test clears `events`: a recorder used for a second
    // run still counts the blocks of the first.
    bool StopRequested() const override { return stopAfterBlocks >= 0 && FBlocks >= stopAfterBlocks; }
    void TestStarted(engine::TTestId test, const std::string&) override { Add("started " + Test(test)); }
    void FileStarted(const std::string&, const std::string& path) override { Add("file " + Name(path)); }
    void FileSized(std::int64_t size) override { Add("size " + std::to_string(size)); }
    // "failed" stands for every file not read to its end, so a file cut off by a stop gets the
    // same word as one that could not be opened.
    void FileDone(const engine::TFileDone& file) override {
        Add("done " + Name(file.path) + (file.readToEnd ? " read" : " failed") + " total=" +
            std::to_string(file.totalRead) + " tried=" + std::to_string(file.filesTried));
    }
    void TempFileNamed(const std::string&) override { Add("temp file"); }
    void FillStarted(std::int64_t startingFree) override { Add("fill from " + std::to_string(startingFree)); }
    void ReadBackStarted(std::int64_t size) override { Add("read back " + std::to_string(size)); }
    // The step is written as its number, so the expected "step 1", "step 2" and "step 3" depend on
    // the order of the enumerators in TStep.
    void StepChanged(engine::TStep step) override { Add("step " + std::to_string(static_cast<int>(step))); }
    // Blocks written by the fill and blocks read back both come through here, so both count
    // towards stopAfterBlocks.
    void BlockDone(const engine::TBlockDone& block) override {
        ++FBlocks;
        Add("block " + std::to_string(block.done) + "/" + std::to_string(block.total));
    }
    // Keeps what follows the last separator, because the temporary folder's path changes from run
    // to run: "Test du fichier /d/TMP1.tmp" becomes "TMP1.tmp". Without a separator find_last_of
    // gives npos, npos + 1 wraps to 0, and the whole context stays, as in "Création du fichier".
    // The message is dropped here.
    void ErrorLine(std::string_view context, std::string_view) override {
        Add("error " + std::string(context.substr(context.find_last_of("/\\") + 1)));
    }
    // The words are looked up by the enumerator's value, so they must stay in the order of
    // TOutcome, and a new outcome needs its own word at the matching place.
    void TestEnded(engine::TTestId test, engine::TOutcome outcome) override {
        const char* outcomes[] = {"passed", "failed", "stopped", "not started"};
        Add("ended " + Test(test) + " " + outcomes[static_cast<int>(outcome)]);
    }

private:
    static std::string Test(engine::TTestId test) {
        return test == engine::TTestId::FileAnalysis ? "analysis" : "free space";
    }
    static std::string Name(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }
    void Add(std::string event) { events.push_back(std::move(event)); }
    int FBlocks = 0;
};

// Free space that the test sets: one answer per query, the last one repeated.
class TScriptedFreeSpace : public platform::SystemServices {
public:
    // Give at least one answer: the first query reads FAnswers[0] without looking at the size.
    explicit TScriptedFreeSpace(std::initializer_list<std::int64_t> answers) : FAnswers(answers) {}
    // The index moves on after each query until it reaches the last answer, then stays there. {3 *
    // Block, Block} answers 3 * Block once and Block from then on; a single -1 is the answer to
    // every query, over several runs too.
    std::int64_t FreeSpace(const std::string&) const override {
        const std::int64_t answer = FAnswers[FNext];
        if (FNext + 1 < FAnswers.size()) ++FNext;
        return answer;
    }

private:
    std::vector<std::int64_t> FAnswers;
    // Mutable because FreeSpace is const in the interface, yet each query has to move on to the
    // next answer.
    mutable std::size_t FNext = 0;
};

using Events = std::vector<std::string>;

// One byte more than a block needs a second, one-byte block. The figures of the block events are
// running totals, hence 524288 and then 524289 rather than 524288 and then 1.
TEST(EngineEvents, AnalysisOfAFileOfTwoBlocksInASubfolder) {
    testsupport::TempDir dir;
    dir.WriteFile("sub/two-blocks", Block + 1);
    TRecorder recorder;
    engine::TFolderAnalysis analysis(recorder);

    EXPECT_EQ(analysis.Run(dir.Path()), engine::TOutcome::Passed);
    EXPECT_EQ(recorder.events, (Events{"started analysis", "file two-blocks", "size 524289",
                                       "block 524288/524289", "block 524289/524289",
                                       "done two-blocks read total=524289 tried=1", "ended analysis passed"}));
    EXPECT_EQ(analysis.TotalRead(), Block + 1);
}

TEST(EngineEvents, AFileThatCannotBeOpenedGivesItsLineBeforeItsEnd) {
    testsupport::TempDir dir;
    TRecorder recorder;
    engine::TFolderAnalysis analysis(recorder);

    // A folder that cannot be opened gives its line ("Test du dossier ...") and fails the test.
    EXPECT_EQ(analysis.Run(dir / "missing"), engine::TOutcome::Failed);
    // The folder itself fails, so no file is ever started: there is neither a "file" nor a "done"
    // event, only the error line between the start and the end.
    EXPECT_EQ(recorder.events, (Events{"started analysis", "error missing", "ended analysis failed"}));
    // An empty path reads nothing.
    recorder.events.clear();
    EXPECT_EQ(analysis.Run(""), engine::TOutcome::Passed);
    EXPECT_EQ(recorder.events, (Events{"started analysis", "ended analysis passed"}));

    // GTEST_SKIP returns from the test at this point. The checks above have already run on every
    // host; only the dangling link is left out where the separator is not '/'.
    if (platform::HostPathSeparator != '/') GTEST_SKIP() << "dangling links are a POSIX case";
    // The link's target does not exist, so the folder lists an entry that cannot be opened. It
    // counts as a file tried (tried=1), but no "size" event comes, and the error line stands
    // between its "file" and "done" events.
    std::filesystem::create_symlink("nowhere", dir / "gone");
    recorder.events.clear();
    EXPECT_EQ(analysis.Run(dir.Path()), engine::TOutcome::Failed);
    EXPECT_EQ(recorder.events, (Events{"started analysis", "file gone", "error gone", "done gone failed total=0 tried=1",
                                       "ended analysis failed"}));
}

TEST(EngineEvents, AnalysisStoppedBetweenBlocksHasNoVerdict) {
    testsupport::TempDir dir;
    dir.WriteFile("big", 3 * Block);
    TRecorder recorder;
    // One of the file's three blocks is read before the stop is asked for. The total still says 0,
    // since the bytes of a file that was not read to its end are not added to it, and the outcome
    // is "stopped" although the file's own line says "failed".
    recorder.stopAfterBlocks = 1;
    engine::TFolderAnalysis analysis(recorder);

    EXPECT_EQ(analysis.Run(dir.Path()), engine::TOutcome::Stopped);
    EXPECT_EQ(recorder.events, (Events{"started analysis", "file big", "size 1572864", "block 524288/1572864",
                                       "done big failed total=0 tried=1", "ended analysis stopped"}));
}

TEST(EngineEvents, FreeSpaceFillsWhileABlockIsFreeThenReadsBack) {
    testsupport::TempDir drive;
    TRecorder recorder;
    // The start, then one query before each block: two blocks are written.
    TScriptedFreeSpace freeSpace{3 * Block, 2 * Block, Block, Block - 1};
    // Only the free space figures are scripted: the temporary file is really written in `drive`,
    // which must have room for two blocks.
    engine::TFreeSpaceTest test(recorder, freeSpace);

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
    // The first answer, 1572864, is the total for the whole fill. The queries before the blocks
    // then give 2 * Block and Block, each enough for one more block, and Block - 1, which ends the
    // fill. It therefore ends at 1048576/1572864, while the read back takes the 1048576 bytes
    // written as its own total and ends full.
    EXPECT_EQ(recorder.events,
              (Events{"started free space", "temp file", "fill from 1572864", "step 1", "step 2", "block 524288/1572864",
                      "block 1048576/1572864", "step 3", "read back 1048576", "block 524288/1048576",
                      "block 1048576/1048576", "ended free space passed"}));
    EXPECT_EQ(test.BytesWritten(), 2 * Block);
    EXPECT_EQ(test.BytesReadBack(), 2 * Block);
    // The test object is still alive here, so this shows that Run itself removes the file and does
    // not leave it to the destructor.
    EXPECT_TRUE(std::filesystem::is_empty(drive.Path())) << "the temporary file was left";
}

TEST(EngineEvents, FreeSpaceWithoutDriveOrWithUnknownSpace) {
    TRecorder recorder;
    TScriptedFreeSpace unknown{-1};
    engine::TFreeSpaceTest test(recorder, unknown);
    // Without a drive the run ends before it names a file or reports any free space, which is why
    // neither "temp file" nor "fill from" appears.
    EXPECT_EQ(test.Run(""), engine::TOutcome::NotStarted);
    EXPECT_EQ(recorder.events, (Events{"started free space", "error Création du fichier", "ended free space not started"}));

    testsupport::TempDir drive;
    recorder.events.clear();
    // With a drive the run does start: the file is named and the unknown space is reported as -1.
    // It then fails before the first step, so this is "failed" and not "not started".
    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
    EXPECT_EQ(recorder.events, (Events{"started free space", "temp file", "fill from -1", "error Création du fichier",
                                       "ended free space failed"}));
}

TEST(EngineEvents, FreeSpaceStoppedDuringTheFillHasNoVerdictAndNoReadBack) {
    testsupport::TempDir drive;
    TRecorder recorder;
    recorder.stopAfterBlocks = 2;
    // The scripted space never shrinks, so it cannot end the fill; the stop after the second block
    // does. The total is 100 * 524288 = 52428800.
    TScriptedFreeSpace plenty{100 * Block};
    engine::TFreeSpaceTest test(recorder, plenty);

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Stopped);
    EXPECT_EQ(recorder.events, (Events{"started free space", "temp file", "fill from 52428800", "step 1", "step 2",
                                       "block 524288/52428800", "block 1048576/52428800", "ended free space stopped"}));
    EXPECT_TRUE(std::filesystem::is_empty(drive.Path())) << "the temporary file was left";
}

}  // namespace

// The worker's final count, once it has counted the whole tree, after the
// analysis' end, so the window's tree bar can end full. A stop ends the count
// too: a count cut short is never given as final.
class TCountRecorder : public TRecorder {
public:
    void FilesCounted(std::int32_t count) override { events.push_back("counted " + std::to_string(count)); }
    // The base class still records the event, so the order of `events` stays complete. The count
    // is kept only when the engine marks it as finished, because a count still in progress may be
    // any smaller number.
    void FileDone(const engine::TFileDone& file) override {
        TRecorder::FileDone(file);
        if (file.countFinished) finishedCounts.push_back(file.filesCounted);
    }
    std::vector<std::int32_t> finishedCounts;
};

TEST(EngineEvents, TheFinalCountComesAfterTheEnd) {
    testsupport::TempDir dir;
    dir.WriteFile("sub/a", 10);
    dir.WriteFile("sub/b", 2 * Block);
    dir.WriteFile("c", 10);
    TCountRecorder recorder;
    engine::TFolderAnalysis analysis(recorder);
    EXPECT_EQ(analysis.Run(dir.Path()), engine::TOutcome::Passed);
    // An ASSERT, not an EXPECT: with fewer than two events, size() - 2 would wrap round and index
    // far outside the vector.
    ASSERT_GE(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[recorder.events.size() - 2], "ended analysis passed");
    EXPECT_EQ(recorder.events.back(), "counted 3");
    // A count said to be finished is the whole tree's.
    for (std::int32_t count : recorder.finishedCounts) EXPECT_EQ(count, 3);

    recorder.events.clear();
    // The blocks of the first run still count in the recorder, so the stop is already asked for
    // when the second run begins.
    recorder.stopAfterBlocks = 1;
    EXPECT_EQ(analysis.Run(dir.Path()), engine::TOutcome::Stopped);
    // The worker may have ended before the stop: then its count is the whole tree's.
    if (recorder.events.back() != "ended analysis stopped") {
        EXPECT_EQ(recorder.events.back(), "counted 3");
    }
}

// What fails inside the analysis once it has started (no memory, a refused
// thread, anything else) ends it with a line about the folder and no verdict
// of success; nothing escapes Run but the worker that could not be made.
class TFailingRecorder : public TRecorder {
public:
    // Must be set before the run. It is called from within the engine's own call to FileStarted,
    // so what it throws passes through the analysis as a failure of its own would.
    std::function<void()> failAtSecondFile;
    std::vector<std::string> messages;
    void FileStarted(const std::string& folder, const std::string& path) override {
        TRecorder::FileStarted(folder, path);
        // Exactly the second file, so that one has already gone through and the failure comes only
        // once per recorder.
        if (++FFiles == 2) failAtSecondFile();
    }
    // The base class drops the message; it is kept here so that the test can compare its text.
    void ErrorLine(std::string_view context, std::string_view message) override {
        TRecorder::ErrorLine(context, message);
        messages.emplace_back(message);
    }

private:
    int FFiles = 0;
};

TEST(EngineEvents, AFailureInsideTheAnalysisEndsItWithALine) {
    testsupport::TempDir dir;
    dir.WriteFile("tree/a", 10);
    dir.WriteFile("tree/b", 10);
    dir.WriteFile("tree/c", 10);
    struct TCase {
        const char* name;
        std::function<void()> fail;
        std::string message;
    };
    // The system error's expected text is taken from the error code itself, because its wording
    // depends on the platform.
    const TCase cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, "Mémoire insuffisante"},
        {"no thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         std::make_error_code(std::errc::resource_unavailable_try_again).message()},
        {"anything else", [] { throw std::runtime_error("autre"); }, "autre"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that its file count starts at 0 and the failure comes
        // at the second file again.
        TFailingRecorder recorder;
        recorder.failAtSecondFile = c.fail;
        engine::TFolderAnalysis analysis(recorder);
        // Starts as Passed so that an exception out of Run, which would leave the variable
        // unassigned, also fails the check on the outcome.
        engine::TOutcome outcome = engine::TOutcome::Passed;
        EXPECT_NO_THROW(outcome = analysis.Run(dir / "tree"));
        EXPECT_EQ(outcome, engine::TOutcome::Failed);
        ASSERT_GE(recorder.events.size(), 4u);
        EXPECT_EQ(recorder.events.end()[-2], "error tree");  // "Test du dossier .../tree"
        EXPECT_EQ(recorder.events.back(), "ended analysis failed");
        // Compares the whole list: exactly one error line per failure, with no second line for the
        // file being read.
        EXPECT_EQ(recorder.messages, std::vector<std::string>{c.message});
    }
}

namespace {

// Twenty lines at most, then a count, then the summary; memory does not grow with them.
TEST(ReadBackCheck, ShowsTwentyRunsThenCountsTheRest) {
    const engine::TSectorStamp stamp(0x1234);
    TRecorder recorder;
    engine::TReadBackCheck check(stamp, recorder);
    std::vector<std::uint8_t> block(Block);
    stamp.Stamp(block.data(), Block, 0);
    // 25 single bad sectors, one in every fourth sector.
    for (int i = 0; i < 25; ++i) block[static_cast<std::size_t>(i) * 4 * engine::SectorSize + 100] ^= 1;
    // Three sound sectors lie between two damaged ones, so the 25 do not join into longer runs.
    check.Check(block.data(), Block, "/d/TMP1.tmp", 0, 0, Block);
    EXPECT_FALSE(check.Finish());
    // Twenty lines for the first runs, one that counts the other five, and the summary: 20 + 1 +
    // 1.
    ASSERT_EQ(recorder.events.size(), 22u);
    EXPECT_EQ(recorder.events[0], "error TMP1.tmp");  // "Test du fichier /d/TMP1.tmp"
    EXPECT_EQ(recorder.events[20], "error Vérification des données");
    EXPECT_EQ(check.CorruptedSectors(), 25);
    // A single flipped bit does not make a sector a valid stamp of another offset, so it counts as
    // corrupted and not as overwritten.
    EXPECT_EQ(check.OverwrittenSectors(), 0);
}

TEST(SectorStamp, EverySectorDiffersAndOnlyItsOwnOffsetMatches) {
    const engine::TSectorStamp stamp(engine::TSectorStamp::NewKey());
    std::vector<std::uint8_t> block(4 * engine::SectorSize);
    // The offset on the medium, 1048576, differs from the position in the buffer, which starts at
    // 0, so a stamp made from the buffer position would not pass.
    stamp.Stamp(block.data(), static_cast<std::int64_t>(block.size()), 1 << 20);
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* sector = block.data() + i * engine::SectorSize;
        const std::int64_t offset = (1 << 20) + i * engine::SectorSize;
        EXPECT_TRUE(stamp.Holds(sector, offset));
        EXPECT_FALSE(stamp.Holds(sector, offset + engine::SectorSize));
        EXPECT_EQ(stamp.StampedOffset(sector), offset);
        // The first sector has none before it to compare with. The comparison leaves out the first
        // 16 bytes of both sectors, so it is the rest of their content that must differ.
        if (i > 0) {
            EXPECT_NE(std::memcmp(sector + 16, sector - engine::SectorSize + 16, engine::SectorSize - 16), 0);
        }
    }
    // Another run's key: none of this run's sectors.
    EXPECT_EQ(engine::TSectorStamp(1).StampedOffset(block.data()), -1);
    // Erased flash commonly reads as 0xFF. The answer for a sector without a stamp is -1, since 0
    // is the valid offset of the first sector.
    const std::vector<std::uint8_t> erased(engine::SectorSize, 0xFF);
    EXPECT_EQ(stamp.StampedOffset(erased.data()), -1);
}

}  // namespace
