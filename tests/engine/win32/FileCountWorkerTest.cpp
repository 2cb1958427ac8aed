/*
 * Builds a tree deeper than MAX_PATH beside two ordinary files, checks that only those two are
 * counted, then removes the deep part itself.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileCountTestSupport.h"
#include "support/TempDir.h"
#include "support/win32/Win32Files.h"

namespace {

// Widens char by char, which is right for ASCII only.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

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
    // Would make the count 3 if the walk reached it.
    const std::wstring deepFile = longForm + L"\\too-deep";
    const HANDLE file = ::CreateFileW(deepFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);

    EXPECT_EQ(FinalCount(dir / "root"), 2);

    ::DeleteFileW(deepFile.c_str());
    // Deepest first, because RemoveDirectoryW removes only empty folders.
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::RemoveDirectoryW(folder->c_str());
}

}  // namespace
