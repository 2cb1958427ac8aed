/*
 * Checks how a file stream opens, creates, reads and writes, using real files, links, a fifo and a
 * small tmpfs. Failed opens go through RaisedText, whose result is compared with a full message:
 * the French sentence, the expanded path and the system's reason. Where the state left on disk
 * matters, the stream lives in an inner block, so that it is closed before the file is examined.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/SystemCalls.h"
#include "support/RaisedText.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;
using platform::TFileStream;
using testsupport::RaisedText;

namespace {

TEST(FileStream, OpenErrorsCarryTheFullPathAndTheReason) {
    testsupport::TempDir dir;
    dir.MakeDir("folder");
    const std::string missing = dir / "absent.bin";
    EXPECT_EQ(RaisedText(missing, platform::fmOpenRead),
              "Impossible d'ouvrir le fichier \"" + missing + "\". " + std::strerror(ENOENT));
    // On Linux a plain read-only open of a folder succeeds, so this reason does not come from such
    // a call alone.
    EXPECT_EQ(RaisedText(dir / "folder", platform::fmOpenRead),
              "Impossible d'ouvrir le fichier \"" + (dir / "folder") + "\". " + std::strerror(EISDIR));
    EXPECT_EQ(RaisedText(dir / "absent/x.tmp", platform::fmCreate),
              "Impossible de créer le fichier \"" + (dir / "absent/x.tmp") + "\". " + std::strerror(ENOENT));
}

TEST(FileStream, RelativeNamesAreShownExpanded) {
    testsupport::TempDir dir;
    const std::string old = fs::current_path();
    fs::current_path(dir.Path());
    // "sub" does not exist, so the name must be expanded as text: "./sub/../absent" becomes
    // "absent" in the current folder.
    const std::string text = RaisedText("./sub/../absent", platform::fmOpenRead);
    // Restored before the check, so that later tests do not start in a folder that is about to be
    // removed.
    fs::current_path(old);
    // The current folder is reported without links, while the temporary path may contain one;
    // canonical makes both sides agree.
    EXPECT_EQ(text, "Impossible d'ouvrir le fichier \"" + fs::canonical(dir.Path()).string() + "/absent\". " +
                        std::strerror(ENOENT));
}

TEST(FileStream, CreateModeEmptiesAndWritesAndRefusesALink) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("old", 1000);
    {
        TFileStream stream(file, platform::fmCreate);
        // The file had 1000 bytes; 0 shows that fmCreate emptied it on opening, before anything
        // was written.
        EXPECT_EQ(stream.Size(), 0);
        const std::vector<char> block(4096, '\xFF');
        stream.WriteBuffer(block.data(), 4096);
        EXPECT_EQ(stream.Position(), 4096);
        stream.FlushToMedium();
    }
    EXPECT_EQ(fs::file_size(file), 4096u);

    const std::string victim = dir.WriteFile("victim", 10);
    fs::create_symlink(victim, dir / "link");
    EXPECT_EQ(RaisedText(dir / "link", platform::fmCreate),
              "Impossible de créer le fichier \"" + (dir / "link") + "\". " + std::strerror(ELOOP));
    EXPECT_EQ(RaisedText(dir / "link", platform::fmOpenRead | platform::fmNoFollow),
              "Impossible d'ouvrir le fichier \"" + (dir / "link") + "\". " + std::strerror(ELOOP));
    // The ten bytes are still there, so the refused create did not empty the target through the
    // link.
    EXPECT_EQ(fs::file_size(victim), 10u);
    // Without the flag, a link to a file is read like the file.
    EXPECT_EQ(TFileStream(dir / "link", platform::fmOpenRead).Size(), 10);
}

TEST(FileStream, AFifoOpensWithoutBlocking) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    TFileStream stream(dir / "fifo", platform::fmOpenRead);  // would hang without a writer if blocking
    EXPECT_EQ(stream.Size(), 0);
}

TEST(FileStream, ReadingLeavesTheAccessTimeAlone) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("data", 100);
    // Access and modification times are set equal and old. Under the usual relatime rule an
    // ordinary read would then update the access time, so an unchanged value means something.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
    {
        TFileStream stream(file, platform::fmOpenRead);
        char buffer[100];
        stream.ReadBuffer(buffer, 100);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
}

// A full drive is told apart from a failing one: its own class, and the reason in the text.
TEST(FileStream, AFullFileSystemRaisesTheWriteError) {
    testsupport::TmpfsMount disk(1024 * 1024);
    SKIP_UNLESS_MOUNTED(disk);
    TFileStream stream(disk.Path() + "/fill", platform::fmCreate);
    // Two blocks of 524288 bytes fill the 1048576 bytes of the drive exactly, so the first two
    // writes succeed and the third finds no room at all.
    const std::vector<char> block(524288, '\xFF');
    stream.WriteBuffer(block.data(), 524288);
    stream.WriteBuffer(block.data(), 524288);
    try {
        stream.WriteBuffer(block.data(), 524288);
        FAIL() << "writing past a full file system must raise";
    } catch (const platform::DriveFullError& error) {
        EXPECT_EQ(std::string(error.what()), "Erreur d'écriture dans le flux. " + platform::SystemErrorText(ENOSPC));
    }
    // The size is still that of the two complete blocks: the failed write added nothing, and the
    // stream can still be queried after the error.
    EXPECT_EQ(stream.Size(), 1024 * 1024);
}

}  // namespace
