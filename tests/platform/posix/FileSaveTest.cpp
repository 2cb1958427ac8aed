// Saving a whole file onto a full drive, and as a user who may not write there.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/FileSave.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty text when the save succeeds, so an unexpected success shows up as a mismatch
// with the expected message.
std::string SaveError(const std::string& path, const std::string& text) {
    try {
        platform::SaveWholeFile(path, text);
    } catch (const platform::Exception& error) {
        return error.Message();
    }
    return {};
}

TEST(SaveWholeFile, OnAFullDriveKeepsTheOldFileAndLeavesNoOther) {
    testsupport::TmpfsMount disk(64 * 1024);
    SKIP_UNLESS_MOUNTED(disk);
    const std::string path = disk.Path() + "/rapport.txt";
    std::ofstream(path) << "ancien";
    // 256 KiB cannot fit on the 64 KiB drive, so the save has to fail after the old file is in
    // place.
    const std::string message = SaveError(path, std::string(256 * 1024, 'x'));
    EXPECT_EQ(message, "Impossible d'enregistrer le fichier \"" + path + "\". " + std::strerror(ENOSPC));
    std::ifstream old(path);
    std::string kept;
    old >> kept;
    EXPECT_EQ(kept, "ancien");
    // One entry means the old file alone; a partial or temporary file left by the save would make
    // it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.Path()), fs::directory_iterator()), 1);
}

TEST(SaveWholeFile, InAFolderTheUserMayNotWriteTo) {
    testsupport::TmpfsMount disk(64 * 1024, "mode=0555");
    SKIP_UNLESS_MOUNTED(disk);
    const std::string path = disk.Path() + "/rapport.txt";
    // Root may write anywhere: the save is tried by an ordinary user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Code 100
        // tells this failure from a wrong message (1). _exit keeps the child from running the
        // destructor of the mount, which belongs to the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        const std::string expected = "Impossible d'enregistrer le fichier \"" + path + "\". " + std::strerror(EACCES);
        ::_exit(SaveError(path, "texte") == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(disk.Path()));
}

}  // namespace
