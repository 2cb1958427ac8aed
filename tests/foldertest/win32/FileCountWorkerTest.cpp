/*
 * Runs TNombreFichier on real folder trees and checks its count after the walk, during it and when
 * the worker is released early. Building a worker starts the count on a thread of its own;
 * GetCount may be read at any moment, but gives the total only after WaitFor. The trees are made
 * in full before a worker starts, so each expected total is fixed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foldertest/FileCountWorker.h"
#include "support/TempDir.h"
#include "support/win32/Win32Files.h"

namespace {

// Each call makes a new worker, so no count carries over from one folder to the next.
std::int32_t FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

// The count covers the whole process, so two readings compare only if nothing else opens or closes
// a handle between them.
DWORD OpenHandles() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

void MakeTree(const testsupport::TempDir& dir, int folders, int filesPerFolder) {
    for (int folder = 0; folder < folders; ++folder)
        for (int file = 0; file < filesPerFolder; ++file)
            dir.WriteFile("tree\\d" + std::to_string(folder) + "\\f" + std::to_string(file), 0);
}

// Widens character by character, which is right for ASCII only; the temporary folder's path must
// be ASCII too.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(FileCountWorker, CountsEveryFileButNeverAFolder) {
    testsupport::TempDir dir;
    dir.WriteFile("only-sub\\a\\1", 0);
    dir.WriteFile("only-sub\\a\\b\\2", 0);
    dir.WriteFile("only-sub\\c\\3", 5);
    dir.MakeDir("only-sub\\empty\\deeper");
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("only-sub\\hidden-file", 1), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("only-sub\\system-file", 1), FILE_ATTRIBUTE_SYSTEM));
    dir.WriteFile("only-sub\\hidden-folder\\4", 1);
    ASSERT_TRUE(testsupport::AddAttributes(dir / "only-sub\\hidden-folder", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    dir.MakeDir("empty");
    // The files 1, 2, 3 and 4, hidden-file and system-file make 6. Hidden and system attributes
    // exclude neither a file nor what a folder holds.
    EXPECT_EQ(FinalCount(dir / "only-sub"), 6);
    EXPECT_EQ(FinalCount(dir / "only-sub\\"), 6);  // a trailing separator is not doubled
    EXPECT_EQ(FinalCount(dir / "empty"), 0);
    EXPECT_EQ(FinalCount(dir / "absent"), 0);
    EXPECT_EQ(FinalCount(dir / "only-sub\\c\\3"), 0);  // a file is no folder to list
}

TEST(FileCountWorker, AFolderPastThePathLimitAddsNothingAndTheRestIsCounted) {
    testsupport::TempDir dir;
    dir.WriteFile("root\\1", 0);
    dir.WriteFile("root\\z\\2", 0);
    // Folders made through the wide API's long-path form, down to past MAX_PATH.
    std::wstring longForm = L"\\\\?\\" + Wide(dir / "root");
    std::vector<std::wstring> made;
    while (longForm.size() - 4 < MAX_PATH + 20) {
        longForm += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(::CreateDirectoryW(longForm.c_str(), nullptr));
        made.push_back(longForm);
    }
    const std::wstring deepFile = longForm + L"\\too-deep";
    const HANDLE file = ::CreateFileW(deepFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);

    // Counts root\1 and root\z\2. By name z comes after the d folders, so a walk in that order
    // must go on past the branch it cannot list. EXPECT lets the clean-up below run even when the
    // count is wrong.
    EXPECT_EQ(FinalCount(dir / "root"), 2);

    ::DeleteFileW(deepFile.c_str());
    // Deepest first, since RemoveDirectoryW removes only empty folders.
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::RemoveDirectoryW(folder->c_str());
}

TEST(FileCountWorker, CountOnlyGrowsWhileTheMainThreadReadsIt) {
    testsupport::TempDir dir;
    MakeTree(dir, 40, 25);
    TNombreFichier worker(dir / "tree");
    std::int32_t last = 0;
    // The limit on readings keeps the loop finite if the count stalls; WaitFor then settles the
    // total, 40 x 25 = 1000.
    for (int i = 0; i < 1000000 && last < 1000; ++i) {
        const std::int32_t now = worker.GetCount();
        ASSERT_GE(now, last);
        ASSERT_LE(now, 1000);
        last = now;
    }
    worker.WaitFor();
    EXPECT_EQ(worker.GetCount(), 1000);
}

TEST(FileCountWorker, ReleaseWaitsForTheEndOfTheCount) {
    testsupport::TempDir dir;
    MakeTree(dir, 100, 20);
    // Taken after the tree is written, so that only the worker's handles can make a difference.
    const DWORD before = OpenHandles();
    {
        TNombreFichier worker(dir / "tree");
        // Recorded, not checked: how far the count has got here depends on timing.
        RecordProperty("count_seen_before_release", worker.GetCount());
    }  // released at once, while it counts: blocks until the thread has ended
    EXPECT_EQ(OpenHandles(), before);  // the thread's handle and its last search are closed
    // Released after its end: returns at once.
    TNombreFichier worker(dir / "tree");
    worker.WaitFor();
    EXPECT_EQ(worker.GetCount(), 2000);
}

}  // namespace
