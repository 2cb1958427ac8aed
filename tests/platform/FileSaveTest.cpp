// Saving a whole file: the contents land whole under the name asked for, and a
// failure leaves the folder as it was. (posix/FileSaveTest.cpp: a full drive.)
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/FileSave.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode gives the bytes as they lie on disk, so a line ending changed by the save would show
// in the comparison.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts direct children of any kind without going into subfolders, and throws if the folder
// cannot be opened.
std::size_t Entries(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(SaveWholeFile, WritesTheFileAndLeavesNothingElse) {
    testsupport::TempDir dir;
    const std::string path = dir / "rapport.txt";
    const std::string text = "Rapport\nÉcoulé : 5 min 03 s\n";
    platform::SaveWholeFile(path, text);
    EXPECT_EQ(Contents(path), text);
    // A temporary file left beside the saved one would make this 2.
    EXPECT_EQ(Entries(dir.Path()), 1u);
    // Saved again: replaced whole.
    platform::SaveWholeFile(path, "court");
    // Five bytes replace a longer text, so a leftover tail of the first contents would show here.
    EXPECT_EQ(Contents(path), "court");
    EXPECT_EQ(Entries(dir.Path()), 1u);
    platform::SaveWholeFile(path, "");
    EXPECT_EQ(Contents(path), "");
}

TEST(SaveWholeFile, AMissingFolderIsRefusedWithTheReason) {
    testsupport::TempDir dir;
    const std::string path = (dir / "absent") + platform::HostPathSeparator + "rapport.txt";
    try {
        platform::SaveWholeFile(path, "texte");
        FAIL() << "a file in a missing folder cannot be saved";
    } catch (const platform::Exception& error) {
        // The empty reason leaves the part of the message that precedes it, with the path in its
        // expanded form.
        const std::string expectedStart =
            platform::FormatText(platform::texts::FileSaveError, {platform::ExpandFileName(path), ""});
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(error.Message()).rfind(expectedStart, 0), 0u) << error.Message();
        EXPECT_GT(std::string(error.Message()).size(), expectedStart.size()) << "no reason given";
    }
    // The refused save must not have created the missing folder either.
    EXPECT_EQ(Entries(dir.Path()), 0u);
}

}  // namespace
