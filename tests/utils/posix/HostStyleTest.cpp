/*
 * With "/" as the host's separator, a lone letter gets it like any folder name, and ShortenPath
 * uses it when no style is passed.
 */
#include <gtest/gtest.h>

#include "utils/FileTools.h"
#include "utils/PaintUtils.h"

namespace {

TEST(IncludeTrailingSeparator, HostStyleIsPosixHere) {
    EXPECT_EQ(HostPathStyle(), PathStyle::Posix);
    EXPECT_EQ(IncludeTrailingSeparator("/mnt/usb"), "/mnt/usb/");
    EXPECT_EQ(IncludeTrailingSeparator("C"), "C/");
}

TEST(ShortenPath, OtherSeparatorIsAnOrdinaryCharacter) {
    EXPECT_EQ(ShortenPath("/a\\b/c/d", 4, PathStyle::Posix), "/.../d");
    EXPECT_EQ(ShortenPath("/tmp/a/b", 4), "/.../b");  // host style
}

}  // namespace
