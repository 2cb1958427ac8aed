#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/SystemCalls.h"
#include "support/RaisedText.h"
#include "support/TempDir.h"
#include "support/win32/SizedDrive.h"
#include "support/win32/Win32Files.h"

using platform::TFileStream;
using testsupport::CreateErrorText;
using testsupport::OpenErrorText;
using testsupport::RaisedText;

namespace {

TEST(FileStream, OpenErrorsCarryTheFullPathAndTheSystemsReason) {
    testsupport::TempDir dir;
    dir.MakeDir("folder");
    EXPECT_EQ(RaisedText(dir / "absent.bin", platform::fmOpenRead), OpenErrorText(dir / "absent.bin", ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RaisedText(dir / "folder", platform::fmOpenRead), OpenErrorText(dir / "folder", ERROR_ACCESS_DENIED));
    EXPECT_EQ(RaisedText(dir / "absent\\x.tmp", platform::fmCreate),
              CreateErrorText(dir / "absent\\x.tmp", ERROR_PATH_NOT_FOUND));
    // A relative name is shown as the full path it stands for.
    char previous[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryA(dir.Path().c_str()));
    const std::string relative = RaisedText(".\\sub\\..\\absent", platform::fmOpenRead);
    ::SetCurrentDirectoryA(previous);
    EXPECT_EQ(relative, OpenErrorText(dir / "absent", ERROR_FILE_NOT_FOUND));
}

TEST(FileStream, AFileHeldByAStreamCannotBeOpenedAgain) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("held.bin", 10);
    {
        TFileStream reader(file, platform::fmOpenRead);
        EXPECT_EQ(RaisedText(file, platform::fmOpenRead), OpenErrorText(file, ERROR_SHARING_VIOLATION));
        EXPECT_EQ(RaisedText(file, platform::fmCreate), CreateErrorText(file, ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(platform::DeleteFileByName(file));
    }
    {
        TFileStream writer(file, platform::fmCreate);
        EXPECT_EQ(RaisedText(file, platform::fmOpenRead), OpenErrorText(file, ERROR_SHARING_VIOLATION));
    }
    // Released: open again.
    EXPECT_EQ(TFileStream(file, platform::fmOpenRead).Size(), 0);
}

TEST(FileStream, CreateModeEmptiesWritesAndFlushes) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("old", 1000);
    {
        TFileStream stream(file, platform::fmCreate | platform::fmNoFollow);
        EXPECT_EQ(stream.Size(), 0);
        const std::vector<char> block(4096, '\xFF');
        stream.WriteBuffer(block.data(), 4096);
        EXPECT_EQ(stream.Position(), 4096);
        stream.FlushToMedium();
    }
    TFileStream reader(file, platform::fmOpenRead | platform::fmNoFollow);
    ASSERT_EQ(reader.Size(), 4096);
    std::vector<char> back(4096);
    reader.ReadBuffer(back.data(), 4096);
    EXPECT_EQ(back, std::vector<char>(4096, '\xFF'));
}

TEST(FileStream, NamesAreUtf8ThroughTheProgramsManifest) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's UTF-8 code page is not in force";
    testsupport::TempDir dir;
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.bin";  // "été €.bin"
    { TFileStream(dir / name, platform::fmCreate).WriteBuffer("x", 1); }
    // The system stores the name the UTF-8 bytes stand for...
    WIN32_FIND_DATAW wide;
    const std::wstring widePattern = std::wstring(dir.Path().begin(), dir.Path().end()) + L"\\*.bin";
    const HANDLE find = ::FindFirstFileW(widePattern.c_str(), &wide);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ::FindClose(find);
    EXPECT_EQ(std::wstring(wide.cFileName), L"\u00E9t\u00E9 \u20AC.bin");
    // ...and gives the same bytes back.
    platform::TSearchRec rec;
    ASSERT_EQ(platform::FindFirst(dir / "*.bin", platform::faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, name);
    EXPECT_EQ(TFileStream(dir / name, platform::fmOpenRead).Size(), 1);
}

TEST(FileStream, ALinkIsNeverFollowedWhenAskedNotTo) {
    testsupport::TempDir dir;
    const std::string victim = dir.WriteFile("victim", 10);
    const std::string link = dir / "link";
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    ::CreateSymbolicLinkA(link.c_str(), victim.c_str(), kUnprivileged);
    const DWORD attributes = ::GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "this system made no symbolic link (Wine's CreateSymbolicLink makes none; "
                        "Windows needs the privilege or developer mode)";
    EXPECT_EQ(RaisedText(link, platform::fmCreate), CreateErrorText(link, platform::win32::kStoppedOnLink));
    EXPECT_EQ(RaisedText(link, platform::fmOpenRead | platform::fmNoFollow), OpenErrorText(link, platform::win32::kStoppedOnLink));
    EXPECT_EQ(TFileStream(victim, platform::fmOpenRead).Size(), 10);
    // Without the flag, a link to a file is read like the file.
    EXPECT_EQ(TFileStream(link, platform::fmOpenRead).Size(), 10);
}

TEST(FileStream, AFullDriveRaisesTheWriteError) {
    const auto drive = testsupport::SizedDrive::FromEnvironment();
    SKIP_UNLESS_SIZED_DRIVE(drive);
    const std::string file = drive.root + "fill.bin";
    const std::vector<char> block(524288, '\xFF');
    std::string raised;
    {
        TFileStream stream(file, platform::fmCreate);
        try {
            for (std::int64_t written = 0; written <= drive.bytes; written += 524288)
                stream.WriteBuffer(block.data(), 524288);
        } catch (const platform::Exception& error) {
            raised = error.what();
        }
        EXPECT_LE(stream.Size(), drive.bytes);
    }
    EXPECT_TRUE(platform::DeleteFileByName(file));
    EXPECT_EQ(raised, "Erreur d'écriture dans le flux");
}

}  // namespace
