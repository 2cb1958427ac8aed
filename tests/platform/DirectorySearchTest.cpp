#include <string>

#include <gtest/gtest.h>

#include "platform/DirectorySearch.h"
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

}  // namespace
