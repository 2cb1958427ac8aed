/*
 * Builds small trees with links, a FIFO and a closed folder, and compares the final count with the
 * files that should remain.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileCountTestSupport.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(FileCountWorker, LinkCyclesAndSpecialFilesAddNothingAndNeverHang) {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/a/file", 1);
    // Points back at the root: a walk that followed it would never end.
    fs::create_directory_symlink(root, root + "/a/loop");
    fs::create_symlink(root + "/nowhere", root + "/dangling");  // a file that cannot be opened: counted
    // Opening a FIFO to read blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("/proc", root + "/proc");  // a folder that cannot be listed
    // The two are a/file and the dangling link.
    EXPECT_EQ(FinalCount(root), 2);
}

TEST(FileCountWorker, AFolderItCannotListAddsNothingAndTheRestIsCounted) {
    testsupport::TempDir dir;
    dir.WriteFile("root/closed/secret", 1);
    dir.WriteFile("root/open/1", 1);
    dir.WriteFile("root/2", 1);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((dir / "root/closed").c_str(), 0);
    // Mode 0 does not keep root out, so this direct check holds only for an ordinary user.
    if (::geteuid() != 0) {
        EXPECT_EQ(FinalCount(dir / "root"), 2);
        return;
    }
    // Root lists everything: count as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is dropped, the right to change it is gone. 100
        // cannot be mistaken for the expected count.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(FinalCount(dir / "root"));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
