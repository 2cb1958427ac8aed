/*
 * Checks the Windows defaults: a backslash is the separator added to folders and the one
 * ShortenPath cuts at, unless a style is passed. FloatToFixed must also write a point while the C
 * runtime uses a decimal comma.
 */
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "utils/FileTools.h"
#include "utils/PaintUtils.h"
#include "utils/tSysUtils.h"

namespace {

TEST(IncludeTrailingSeparator, HostStyleIsWindowsHere) {
    EXPECT_EQ(HostPathStyle(), PathStyle::Windows);
    EXPECT_EQ(IncludeTrailingSeparator("C:\\Temp"), "C:\\Temp\\");
    EXPECT_EQ(IncludeTrailingSeparator("C"), "C:\\");  // a lone drive letter is its drive's root
    EXPECT_EQ(IncludeTrailingSeparator("C:"), "C:\\");
}

TEST(ShortenPath, HostStyleCutsAtBackslashes) {
    EXPECT_EQ(ShortenPath("C:\\a\\b", 6), "C:\\...\\b");
    EXPECT_EQ(ShortenPath("/a/b/c", 3), "/a/b/c");  // no backslash: nothing to shorten
    EXPECT_EQ(ShortenPath("/a\\b/c/d", 4, PathStyle::Posix), "/.../d");
}

TEST(FloatToFixedLocale, UsesPointUnderAFrenchRuntimeLocale) {
    // A null name only queries; the copy is needed because later setlocale calls may overwrite the
    // returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"French_France.1252", "fr-FR", "French"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    if (found == nullptr) GTEST_SKIP() << "the C runtime knows no French locale here";
    // Without a comma in force, the test would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << found;
    const std::string text = FloatToFixed(2, 1.5);
    // Restored before the check, so later tests keep their locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1.50");
}

}  // namespace
