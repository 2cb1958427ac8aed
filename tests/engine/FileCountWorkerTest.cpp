#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "FileCountTestSupport.h"
#include "engine/analysis/FileCountWorker.h"
#include "platform/HostPlatform.h"
#include "support/TempDir.h"

namespace {

// `folders` folders of `filesPerFolder` empty files each, under "tree".
void MakeTree(const testsupport::TempDir& dir, int folders, int filesPerFolder) {
    for (int folder = 0; folder < folders; ++folder)
        for (int file = 0; file < filesPerFolder; ++file)
            dir.WriteFile("tree/d" + std::to_string(folder) + "/f" + std::to_string(file), 0);
}

TEST(FileCountWorker, CountsEveryFileButNeverAFolder) {
    testsupport::TempDir dir;
    dir.WriteFile("only-sub/a/1", 0);
    dir.WriteFile("only-sub/a/b/2", 0);
    const std::string file = dir.WriteFile("only-sub/c/3", 5);
    dir.MakeDir("only-sub/empty/deeper");
    int files = 3;
    ASSERT_NO_FATAL_FAILURE(MakeHiddenEntries(dir, "only-sub", files));
    dir.MakeDir("empty");
    EXPECT_EQ(FinalCount(dir / "only-sub"), files);
    EXPECT_EQ(FinalCount(dir / "only-sub" + platform::HostPathSeparator), files);  // a trailing separator is not doubled
    EXPECT_EQ(FinalCount(dir / "empty"), 0);
    EXPECT_EQ(FinalCount(dir / "absent"), 0);
    EXPECT_EQ(FinalCount(file), 0);  // a file is no folder to list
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
    const long before = OpenHandleCount();
    {
        TNombreFichier worker(dir / "tree");
        RecordProperty("count_seen_before_release", worker.GetCount());
    }  // released at once, while it counts: blocks until the thread has ended
    EXPECT_EQ(OpenHandleCount(), before);  // the thread and the last folder it walked are closed
    // Released after its end: returns at once.
    TNombreFichier worker(dir / "tree");
    worker.WaitFor();
    EXPECT_EQ(worker.GetCount(), 10000);
}

}  // namespace
