#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foldertest/FileCountWorker.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::int32_t FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

// Open file descriptors of the process: the walk holds its root folder open
// from its first entry to its last.
long OpenDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

void MakeTree(const testsupport::TempDir& dir, int folders, int filesPerFolder) {
    for (int folder = 0; folder < folders; ++folder)
        for (int file = 0; file < filesPerFolder; ++file)
            dir.WriteFile("tree/d" + std::to_string(folder) + "/f" + std::to_string(file), 0);
}

TEST(FileCountWorker, CountsEveryFileButNeverAFolder) {
    testsupport::TempDir dir;
    dir.WriteFile("only-sub/a/1", 0);
    dir.WriteFile("only-sub/a/b/2", 0);
    dir.WriteFile("only-sub/c/3", 5);
    dir.MakeDir("only-sub/empty/deeper");
    dir.WriteFile("only-sub/.hidden-file", 1);
    dir.WriteFile("only-sub/.hidden-folder/4", 1);
    dir.MakeDir("empty");
    EXPECT_EQ(FinalCount(dir / "only-sub"), 5);
    EXPECT_EQ(FinalCount(dir / "empty"), 0);
    EXPECT_EQ(FinalCount(dir / "absent"), 0);
    EXPECT_EQ(FinalCount(dir / "only-sub/c/3"), 0);  // a file is no folder to list
}

TEST(FileCountWorker, LinkCyclesAndSpecialFilesAddNothingAndNeverHang) {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/a/file", 1);
    fs::create_directory_symlink(root, root + "/a/loop");
    fs::create_symlink(root + "/nowhere", root + "/dangling");  // a file that cannot be opened: counted
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("/proc", root + "/proc");  // a folder that cannot be listed
    EXPECT_EQ(FinalCount(root), 2);
}

TEST(FileCountWorker, AFolderItCannotListAddsNothingAndTheRestIsCounted) {
    testsupport::TempDir dir;
    dir.WriteFile("root/closed/secret", 1);
    dir.WriteFile("root/open/1", 1);
    dir.WriteFile("root/2", 1);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((dir / "root/closed").c_str(), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(FinalCount(dir / "root"), 2);
        return;
    }
    // Root lists everything: count as an ordinary user in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(FinalCount(dir / "root"));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(FileCountWorker, CountOnlyGrowsWhileTheMainThreadReadsIt) {
    testsupport::TempDir dir;
    MakeTree(dir, 100, 30);
    TNombreFichier worker(dir / "tree");
    std::int32_t last = 0;
    for (int i = 0; i < 1000000 && last < 3000; ++i) {
        const std::int32_t now = worker.GetCount();
        ASSERT_GE(now, last);
        ASSERT_LE(now, 3000);
        last = now;
    }
    worker.WaitFor();
    EXPECT_EQ(worker.GetCount(), 3000);
}

TEST(FileCountWorker, ReleaseWaitsForTheEndOfTheCount) {
    testsupport::TempDir dir;
    MakeTree(dir, 200, 50);
    const long before = OpenDescriptors();
    std::int32_t seenAtStart = 0;
    {
        TNombreFichier worker(dir / "tree");
        seenAtStart = worker.GetCount();
    }  // released at once, while it counts: blocks until the walk has closed its last folder
    EXPECT_EQ(OpenDescriptors(), before);
    RecordProperty("count_seen_before_release", seenAtStart);
    // Released after its end: returns at once.
    TNombreFichier worker(dir / "tree");
    worker.WaitFor();
    EXPECT_EQ(worker.GetCount(), 10000);
}

}  // namespace
