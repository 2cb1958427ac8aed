#include <string>

#include <gtest/gtest.h>

#include "platform/DirectorySearch.h"
#include "platform/HostPlatform.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"

using namespace platform;
using testsupport::EveryEntryIn;

namespace {

TEST(DirectorySearch, ASearchThatCannotStartFailsQuietly) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("file", 1);
    TSearchRec rec;
    EXPECT_NE(FindFirst(EveryEntryIn(dir / "absent"), faAnyFile, rec), 0);
    EXPECT_NE(FindFirst(EveryEntryIn(file), faAnyFile, rec), 0);
    EXPECT_NE(FindFirst(dir / "*.none", faAnyFile, rec), 0);  // nothing matches
    EXPECT_NE(FindNext(rec), 0);
    FindClose(rec);
    FindClose(rec);  // closing twice does nothing
}

// The end of a folder is not an error; a folder that cannot be opened is one,
// with the system's code, so that the walk can give it a line.
TEST(DirectorySearch, TellsTheEndOfAFolderFromAFolderItCannotList) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("file", 1);
    TSearchRec rec;
    for (const std::string& unlistable : {EveryEntryIn(dir / "absent"), EveryEntryIn(file)}) {
        const int result = FindFirst(unlistable, faAnyFile, rec);
        EXPECT_NE(result, 0) << unlistable;
        EXPECT_NE(result, NoMoreFiles) << unlistable;
    }
    EXPECT_EQ(FindFirst(dir / "*.none", faAnyFile, rec), NoMoreFiles);
    int result = FindFirst(EveryEntryIn(dir.Path()), faAnyFile, rec);
    int entries = 0;
    for (; result == 0 && entries < 10; ++entries) result = FindNext(rec);
    EXPECT_EQ(result, NoMoreFiles);
    EXPECT_GE(entries, 1);
}

// Each search says which folder it lists, whatever path leads there, and on
// which volume its entries lie.
TEST(DirectorySearch, ASearchTellsWhichFolderItLists) {
    testsupport::TempDir dir;
    dir.WriteFile("sub/file", 1);
    const auto identity = [](const std::string& folder) {
        TSearchRec rec;
        EXPECT_EQ(FindFirst(EveryEntryIn(folder), faAnyFile, rec), 0) << folder;
        EXPECT_TRUE(rec.Folder.has_value()) << folder;
        for (int result = 0; result == 0; result = FindNext(rec)) {
            if (rec.Name == "file") {
                EXPECT_EQ(rec.Volume, rec.Folder->volume);
            }
        }
        return rec.Folder.value_or(TFolderId {});
    };
    const TFolderId top = identity(dir.Path());
    const TFolderId sub = identity(dir / "sub");
    EXPECT_NE(top, sub);
    EXPECT_EQ(top.volume, sub.volume);
    EXPECT_EQ(identity(dir / "sub" + HostPathSeparator + ".."), top);
}

}  // namespace
