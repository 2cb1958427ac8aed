/*
 * Checks folder listing on Windows against real files, folders and links made in a temporary
 * folder. One group compares the entries and attributes that a search returns with those just set,
 * with and without a mask. The others check that a folder is known by its identity, whatever path
 * leads to it, and that a walk through folder links comes to an end with each file found once.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DirectorySearch.h"
#include "platform/win32/FolderIdentity.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"
#include "support/win32/Win32Files.h"

using namespace platform;
using testsupport::List;
using testsupport::Walk;

namespace {

TEST(DirectorySearch, ReturnsEveryEntryWithTheSystemsAttributes) {
    testsupport::TempDir dir;
    dir.WriteFile("a.txt", 1);
    dir.WriteFile("noextension", 1);
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("hidden", 1), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("system", 1), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("readonly", 1), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(testsupport::AddAttributes(dir.MakeDir("hidden-folder"), FILE_ATTRIBUTE_HIDDEN));
    dir.MakeDir("sub");
    const auto entries = List(dir.Path());
    // Seven entries made here, plus "." and "..".
    EXPECT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries.at(".") & faDirectory, faDirectory);
    EXPECT_EQ(entries.at("..") & faDirectory, faDirectory);
    EXPECT_EQ(entries.at("sub") & faDirectory, faDirectory);
    EXPECT_EQ(entries.at("hidden-folder") & (faDirectory | faHidden), faDirectory | faHidden);
    EXPECT_EQ(entries.at("a.txt") & faDirectory, 0);
    EXPECT_EQ(entries.at("noextension") & faDirectory, 0);  // "*.*" matches names without a dot
    EXPECT_EQ(entries.at("hidden") & faHidden, faHidden);
    EXPECT_EQ(entries.at("system") & faSysFile, faSysFile);
    EXPECT_EQ(entries.at("readonly") & faReadOnly, faReadOnly);
    ::SetFileAttributesA((dir / "readonly").c_str(), FILE_ATTRIBUTE_NORMAL);  // so the folder can be removed
}

// The mask adds kinds of entry to the plain files: a hidden, system or folder entry is returned
// when its own bit is set, while "plain" comes back under each mask here.
TEST(DirectorySearch, MaskLeavesOutHiddenSystemAndFoldersNotAskedFor) {
    testsupport::TempDir dir;
    dir.WriteFile("plain", 1);
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("hidden", 1), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile("system", 1), FILE_ATTRIBUTE_SYSTEM));
    dir.MakeDir("sub");
    EXPECT_EQ(List(dir.Path(), faArchive | faReadOnly).size(), 1u);
    EXPECT_EQ(List(dir.Path(), faArchive | faHidden).size(), 2u);
    EXPECT_EQ(List(dir.Path(), faArchive | faSysFile).size(), 2u);
    EXPECT_EQ(List(dir.Path(), faArchive | faDirectory).size(), 4u);  // ".", "..", "sub", "plain"
}

TEST(FolderIdentity, TellsTheFoldersAboveFromTheOthers) {
    testsupport::TempDir dir;
    dir.MakeDir("a\\b");
    dir.MakeDir("other");
    // The list includes the folder itself as well as those above it, and the closing backslash
    // makes no difference.
    const auto ancestors = win32::FolderAndAncestorIds(dir / "a\\b\\");
    const auto isAncestor = [&](const std::string& path) {
        const auto id = win32::FolderIdOf(path);
        EXPECT_TRUE(id.has_value()) << path;
        for (const auto& ancestor : ancestors)
            if (id && ancestor == *id) return true;
        return false;
    };
    EXPECT_TRUE(isAncestor(dir / "a\\b"));
    EXPECT_TRUE(isAncestor(dir / "a"));
    EXPECT_TRUE(isAncestor(dir.Path()));
    EXPECT_TRUE(isAncestor(dir.Path().substr(0, 3)));  // the drive's root
    EXPECT_FALSE(isAncestor(dir / "other"));
    // Two steps up from a\b is the temporary folder again: another spelling, the same identity.
    EXPECT_EQ(win32::FolderIdOf(dir / "a\\b\\..\\.."), win32::FolderIdOf(dir.Path()));
    EXPECT_FALSE(win32::FolderIdOf(dir / "absent").has_value());
}

// "cycle" and "self" lead back to folders that the walk is already inside, so following them would
// list file1 and file2 again without end. "linkdir" leads outside the root, to a folder not yet
// entered, and is followed: file3 must appear under the link's path.
TEST(DirectorySearch, AFolderLinkBackUpTheTreeIsWalkedOnce) {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root\\a\\file1", 1);
    dir.WriteFile("root\\a\\b\\file2", 1);
    dir.WriteFile("outside\\file3", 1);
    constexpr DWORD kFolder = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2;  // 0x2: unprivileged, in developer mode
    const auto link = [&](const std::string& name, const std::string& target) {
        ::CreateSymbolicLinkA(name.c_str(), target.c_str(), kFolder);
        // The link is judged by what is on the disk, not by the call's return value.
        const DWORD attributes = ::GetFileAttributesA(name.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!link(root + "\\a\\b\\cycle", root))
        GTEST_SKIP() << "this system made no folder link (Wine's CreateSymbolicLink makes none; "
                        "Windows needs the privilege or developer mode)";
    // One link has been made by now, so a failure here is an error and no reason to skip.
    ASSERT_TRUE(link(root + "\\a\\b\\self", root + "\\a"));
    ASSERT_TRUE(link(root + "\\linkdir", dir / "outside"));
    std::vector<std::string> files;
    Walk(root, files);
    const std::vector<std::string> expected = {root + "\\a\\b\\file2", root + "\\a\\file1", root + "\\linkdir\\file3"};
    // The walk's order is not part of the check; the expected list is already in sorted order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    // The links go before the folder is removed, so that nothing is removed through them.
    for (const char* name : {"\\a\\b\\cycle", "\\a\\b\\self", "\\linkdir"}) ::RemoveDirectoryA((root + name).c_str());
}

}  // namespace
