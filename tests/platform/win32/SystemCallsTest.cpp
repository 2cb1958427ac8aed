/*
 * Checks the platform layer's answers on free space, drive roots, deletion, path expansion, tick
 * count and error text against what Win32 reports or against fixed values. The exact free space
 * test needs a drive of known size, found through the environment, and is skipped without one.
 * UnusedDriveRoot supplies a root for which the free space query has to fail.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/FileStream.h"
#include "platform/SystemCalls.h"
#include "platform/SystemServices.h"
#include "support/TempDir.h"
#include "support/win32/SizedDrive.h"
#include "support/win32/Win32Files.h"

using namespace platform;

namespace {

// A drive letter that no drive uses, as "X:\"; empty if all are taken.
std::string UnusedDriveRoot() {
    const DWORD used = ::GetLogicalDrives();
    // Bit 0 of the mask is A:, so the search runs from Z: (25) down to D: (3). With only C: and Z:
    // in use the mask is 0x2000004 and the answer is "Y:\".
    for (int letter = 25; letter >= 3; --letter)
        if ((used & (1u << letter)) == 0) return {static_cast<char>('A' + letter), ':', '\\'};
    return {};
}

TEST(FreeSpace, IsTheSizeOfAnEmptyDriveAndShrinksAsItFills) {
    const auto drive = testsupport::SizedDrive::FromEnvironment();
    SKIP_UNLESS_SIZED_DRIVE(drive);
    // Exact equality holds only while the drive is empty: a file left there by another test would
    // fail this one.
    EXPECT_EQ(FreeSpaceForCaller(drive.root), drive.bytes);
    EXPECT_EQ(RealSystemServices().FreeSpace(drive.root), drive.bytes);
    const std::string file = drive.root + "quarter.bin";
    {
        TFileStream stream(file, fmCreate);
        const std::string block(static_cast<std::size_t>(drive.bytes / 4), 'x');
        stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
        stream.FlushToMedium();
    }
    // The stream is gone by now and its data flushed; of 1000000 bytes, 750000 must remain.
    EXPECT_EQ(FreeSpaceForCaller(drive.root), drive.bytes - drive.bytes / 4);
    EXPECT_EQ(FreeSpaceForCaller(drive.root + "sub\\..\\"), drive.bytes - drive.bytes / 4);
    EXPECT_TRUE(DeleteFileByName(file));
    EXPECT_EQ(FreeSpaceForCaller(drive.root), drive.bytes);
}

TEST(FreeSpace, IsMinusOneWhenTheQueryFails) {
    EXPECT_EQ(FreeSpaceForCaller(""), -1);
    const std::string unused = UnusedDriveRoot();
    ASSERT_FALSE(unused.empty());
    EXPECT_EQ(FreeSpaceForCaller(unused), -1) << unused;
    // The counterpart: a drive that exists must not give the failure value.
    EXPECT_NE(FreeSpaceForCaller("C:\\"), -1);
}

TEST(DriveOf, IsTheRootOfThePathsDrive) {
    const struct {
        const char* path;
        const char* drive;
    } cases[] = {
        {"C:\\Windows\\system32\\file.dll", "C:\\"},
        {"c:\\", "C:\\"},
        {"t:\\TMP1234.tmp", "T:\\"},
        {"T:", "T:\\"},
        {"\\\\serveur\\partage\\dossier\\f", "\\\\serveur\\partage\\"},
        {"\\\\serveur\\partage", "\\\\serveur\\partage\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DriveOf(c.path), c.drive) << c.path;
    char current[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, current), 0u);
    // A relative path has no drive of its own, so it takes the current directory's.
    EXPECT_EQ(DriveOf("relative\\name"), DriveOf(current));
}

TEST(DeleteFileByName, RemovesAFileOnce) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("f", 1);
    EXPECT_TRUE(DeleteFileByName(file));
    EXPECT_EQ(::GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileByName(file));
}

TEST(ExpandFileName, MakesAbsoluteWithoutDotParts) {
    EXPECT_EQ(ExpandFileName("C:\\a\\.\\b\\..\\c"), "C:\\a\\c");
    EXPECT_EQ(ExpandFileName("C:\\a\\b\\"), "C:\\a\\b\\");
    EXPECT_EQ(ExpandFileName("C:\\.."), "C:\\");
    char current[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, current), 0u);
    std::string expected = current;
    // The current directory ends in a backslash only at a drive's root; adding one there would
    // give "C:\\x\y".
    if (expected.back() != '\\') expected += '\\';
    EXPECT_EQ(ExpandFileName("x\\y"), expected + "x\\y");
}

TEST(TickCount, IsTheSystemsTickCount) {
    const std::uint32_t before = TickCount();
    const DWORD system = ::GetTickCount();
    // The wrapper is read first, so the unsigned difference is small only if both read the same
    // clock.
    EXPECT_LT(system - before, 1000u);
    ::Sleep(100);
    const std::uint32_t elapsed = TickCount() - before;  // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 80u);  // the tick count moves in steps of up to 16 ms
    EXPECT_LT(elapsed, 5000u);
}

TEST(SystemErrorText, IsTheSystemsLineWithoutItsLineBreak) {
    const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ');
    // 0x2000FFFF in decimal; bit 29 is kept for applications' own codes, so no system message has
    // it.
    EXPECT_EQ(SystemErrorText(0x2000FFFF), "Erreur système 536936447");  // a number the system has no text for
}

}  // namespace
