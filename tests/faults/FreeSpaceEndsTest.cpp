// How the free-space test ends on real drives: a drive full from the start, a
// temporary file that cannot be deleted or that lost bytes before its
// read-back, writes that reach the medium while the fill goes on, and a drive
// that compresses what it is given. The engine alone, no window.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/freespace/FreeSpaceEngine.h"
#include "platform/SystemServices.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Block = engine::BlockSize;
constexpr std::int64_t MiB = 1024 * 1024;

// The lines the test gives, "context: message", and a hook at each step and block.
class TLines : public engine::TEventHandler {
public:
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::function<void(engine::TStep)> onStep;
    std::function<void(const engine::TBlockDone&)> onBlock;

    void ErrorLine(std::string_view context, std::string_view message) override {
        errors.push_back(std::string(context) + ": " + std::string(message));
    }
    void NoticeLine(std::string_view context, std::string_view message) override {
        notices.push_back(std::string(context) + ": " + std::string(message));
    }
    void StepChanged(engine::TStep step) override {
        if (onStep) onStep(step);
    }
    void BlockDone(const engine::TBlockDone& block) override {
        if (onBlock) onBlock(block);
    }
};

// Free space that shrinks by one block per query: a fill of `blocks` blocks.
class TBlocksFree : public platform::SystemServices {
public:
    explicit TBlocksFree(int blocks) : FLeft(blocks + 1) {}
    std::int64_t FreeSpace(const std::string&) const override { return FLeft > 0 ? FLeft-- * Block : 0; }

private:
    mutable int FLeft;
};

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

TEST(FreeSpaceEnds, AFullDriveHasNothingToTestAndDoesNotPass) {
    testsupport::TmpfsMount drive(4 * Block);
    SKIP_UNLESS_MOUNTED(drive);
    testsupport::TempDir scratch;
    // Everything but a few pages taken.
    const std::string filler = drive.Path() + "/filler";
    {
        const std::string bytes(static_cast<std::size_t>(4 * Block - 8192), 'f');
        FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    TLines lines;
    engine::TFreeSpaceTest test(lines, platform::RealSystemServices());

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::NotStarted);
    EXPECT_EQ(lines.errors, std::vector<std::string>{"Création du fichier: Le disque \"" + drive.Path() +
                                                     "\" est plein : moins de 512.00 Ko libres, rien à tester."});
    EXPECT_EQ(test.BytesWritten(), 0);
    EXPECT_EQ(NamesIn(drive.Path()), std::vector<std::string>{"filler"});
}

TEST(FreeSpaceEnds, AFileThatCannotBeDeletedIsSaidBeforeTheVerdictAndFailsTheTest) {
    testsupport::TmpfsMount drive(8 * Block);
    SKIP_UNLESS_MOUNTED(drive);
    TLines lines;
    // The drive turns read-only once the fill is done, as ext4 does after an I/O error.
    lines.onStep = [&](engine::TStep step) {
        if (step == engine::TStep::TestingTempFile) {
            ASSERT_TRUE(drive.SetReadOnly(true));
        }
    };
    const TBlocksFree threeBlocks(3);
    engine::TFreeSpaceTest test(lines, threeBlocks);

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
    ASSERT_EQ(test.TempFiles().size(), 1u);
    const std::string file = test.TempFiles().front();
    EXPECT_EQ(lines.errors, std::vector<std::string>{"Suppression du fichier: Impossible de supprimer le fichier \"" +
                                                     file + "\". " + std::strerror(EROFS)});
    EXPECT_EQ(test.BytesReadBack(), 3 * Block);
    ASSERT_TRUE(drive.SetReadOnly(false));
    EXPECT_TRUE(fs::exists(file));
}

TEST(FreeSpaceEnds, AFileThatLostBytesBeforeItsReadBackFails) {
    testsupport::TempDir drive;
    TLines lines;
    const TBlocksFree threeBlocks(3);
    engine::TFreeSpaceTest test(lines, threeBlocks);
    lines.onStep = [&](engine::TStep step) {
        if (step == engine::TStep::TestingTempFile) fs::resize_file(test.TempFiles().front(), Block);
    };

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
    EXPECT_EQ(lines.errors, std::vector<std::string>{"Test du fichier " + test.TempFiles().front() +
                                                     ": Le fichier contient 524288 octets, 1572864 y ont été écrits."});
    EXPECT_TRUE(fs::is_empty(drive.Path()));
}

TEST(FreeSpaceEnds, WritesReachTheMediumWhileTheFillGoesOn) {
    testsupport::LoopDrive drive(160 * MiB, "ext4", "mkfs.ext4 -q -F");
    if (!drive.Mounted()) GTEST_SKIP() << drive.Why();
    const std::int64_t before = drive.SectorsWritten() * 512;
    TLines lines;
    // At every block, what the device has received: all but the last few MiB
    // of the fill, so that a stop or the final flush never waits on more.
    std::int64_t worstLag = 0;
    lines.onBlock = [&](const engine::TBlockDone& block) {
        if (block.step != engine::TStep::CreatingTempFile) return;
        worstLag = std::max(worstLag, block.done - (drive.SectorsWritten() * 512 - before));
    };
    engine::TFreeSpaceTest test(lines, platform::RealSystemServices());

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
    EXPECT_GT(test.BytesWritten(), 100 * MiB);
    EXPECT_LE(worstLag, 24 * MiB);
    EXPECT_TRUE(lines.errors.empty()) << lines.errors.front();
}

TEST(FreeSpaceEnds, TheCheckedFillReadsPiecesBackFromTheMediumAndASoundDriveRunsToItsEnd) {
    testsupport::LoopDrive drive(96 * MiB, "ext4", "mkfs.ext4 -q -F");
    if (!drive.Mounted()) GTEST_SKIP() << drive.Why();
    // What the device was asked to read during each fill; the unchecked fill first,
    // so that the file system's own tables are in memory for the checked one.
    std::int64_t fillStart = -1;
    std::int64_t fillRead = 0;
    TLines lines;
    lines.onStep = [&](engine::TStep step) {
        if (step == engine::TStep::CreatingTempFile) fillStart = drive.SectorsRead();
        if (step == engine::TStep::VerifyingTempFile || step == engine::TStep::TestingTempFile)
            fillRead = drive.SectorsRead() - fillStart;
    };
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "checked" : "unchecked");
        engine::TFreeSpaceTest test(lines, platform::RealSystemServices(), {verify});
        EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
        EXPECT_GT(test.BytesWritten(), 64 * MiB);
        EXPECT_EQ(test.BytesReadBack(), test.BytesWritten());
        EXPECT_TRUE(lines.errors.empty()) << lines.errors.front();
        // Checked: passes of four pieces of 4 KiB read past the cache (the first at
        // 8 MiB, the others as their share of the time allows); little beside the fill.
        if (verify) {
            EXPECT_GE(fillRead, 4 * 8) << fillRead;
            EXPECT_LE(fillRead * 512, test.BytesWritten() / 50) << fillRead;
        }
    }
    EXPECT_EQ(NamesIn(drive.Path()), std::vector<std::string>{"lost+found"});
}

TEST(FreeSpaceEnds, ACompressingDriveIsFilledWithDataThatDoesNotCompress) {
    testsupport::LoopDrive drive(384 * MiB, "btrfs", "mkfs.btrfs -q -f", "compress=zstd");
    if (!drive.Mounted()) GTEST_SKIP() << drive.Why();
    const std::int64_t startingFree = platform::RealSystemServices().FreeSpace(drive.Path());
    TLines lines;
    engine::TFreeSpaceTest test(lines, platform::RealSystemServices());

    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
    EXPECT_TRUE(test.FilledIncompressible());
    EXPECT_EQ(lines.notices,
              std::vector<std::string>{"Création du fichier: L'espace libre baisse bien moins vite que les données "
                                       "écrites : le disque les compresse. Le remplissage continue avec des données "
                                       "incompressibles."});
    // About the free space, not many times it.
    EXPECT_LT(test.BytesWritten(), startingFree * 3 / 2);
    EXPECT_GT(test.BytesWritten(), startingFree / 2);
    EXPECT_TRUE(lines.errors.empty()) << lines.errors.front();
    EXPECT_TRUE(fs::is_empty(drive.Path()));
}

TEST(FreeSpaceEnds, AnOrdinaryDriveKeepsItsBytesOfValue255) {
    testsupport::TmpfsMount drive(96 * MiB);
    SKIP_UNLESS_MOUNTED(drive);
    TLines lines;
    engine::TFreeSpaceTest test(lines, platform::RealSystemServices());
    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
    EXPECT_FALSE(test.FilledIncompressible());
    EXPECT_TRUE(lines.notices.empty());
}

}  // namespace
