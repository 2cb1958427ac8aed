/*
 * Checks the Windows file stream through its public calls: the texts of its errors, its exclusive
 * hold on a file, creating and flushing, UTF-8 names, links and a full drive. The last two tests
 * deal with reads past the system's cache. The first of them drives the planning of sector
 * transfers with plain numbers and no file; the second reads real files whose bytes can be
 * computed from their position. Streams sit in inner scopes because a file must be closed before
 * it can be opened again or deleted.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"
#include "platform/win32/SectorTransfer.h"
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
    // Windows refuses to open a folder as a file with "access denied", not with "not found".
    EXPECT_EQ(RaisedText(dir / "folder", platform::fmOpenRead), OpenErrorText(dir / "folder", ERROR_ACCESS_DENIED));
    // Here the folder above is missing, which the system reports with another code than a missing
    // file.
    EXPECT_EQ(RaisedText(dir / "absent\\x.tmp", platform::fmCreate),
              CreateErrorText(dir / "absent\\x.tmp", ERROR_PATH_NOT_FOUND));
    // A relative name is shown as the full path it stands for.
    char previous[MAX_PATH];
    // The current folder belongs to the whole process: it is saved here and put back before the
    // result is checked, so that a failed check leaves it right and the temporary folder can be
    // removed.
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
        // A reader shares the file with nobody: a second reader, a creator and a deletion all fail
        // while it is open.
        TFileStream reader(file, platform::fmOpenRead);
        EXPECT_EQ(RaisedText(file, platform::fmOpenRead), OpenErrorText(file, ERROR_SHARING_VIOLATION));
        EXPECT_EQ(RaisedText(file, platform::fmCreate), CreateErrorText(file, ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(platform::DeleteFileByName(file));
    }
    {
        // Creating also empties the ten bytes, which is why the size read after the release is 0.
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
        // The 1000 old bytes are gone as soon as the stream is open, before any write.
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
    // The narrow Windows calls read names in the process's code page; under another one the checks
    // below would mean nothing.
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's UTF-8 code page is not in force";
    testsupport::TempDir dir;
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.bin";  // "été €.bin"
    { TFileStream(dir / name, platform::fmCreate).WriteBuffer("x", 1); }
    // The system stores the name the UTF-8 bytes stand for...
    WIN32_FIND_DATAW wide;
    // Widening byte by byte is right for ASCII alone, so this expects a temporary path without
    // accents.
    const std::wstring widePattern = std::wstring(dir.Path().begin(), dir.Path().end()) + L"\\*.bin";
    // The wide call shows the stored name without passing through the code page.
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
    // Create mode stops on a link even without fmNoFollow; opening for reading does so when the
    // flag is given.
    EXPECT_EQ(RaisedText(link, platform::fmCreate), CreateErrorText(link, platform::win32::kStoppedOnLink));
    EXPECT_EQ(RaisedText(link, platform::fmOpenRead | platform::fmNoFollow), OpenErrorText(link, platform::win32::kStoppedOnLink));
    // Still ten bytes: the refused create did not empty the link's target.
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
            // The bound is inclusive, so the loop tries to write more than the drive's size. With
            // 1 MiB it would write at 0, 524288 and 1048576, and the third block cannot fit.
            for (std::int64_t written = 0; written <= drive.bytes; written += 524288)
                stream.WriteBuffer(block.data(), 524288);
        } catch (const platform::DriveFullError& error) {
            raised = error.what();
        }
        EXPECT_LE(stream.Size(), drive.bytes);
    }
    // Gives the space back to later tests; it works because the stream's scope has ended.
    EXPECT_TRUE(platform::DeleteFileByName(file));
    EXPECT_EQ(raised, "Erreur d'écriture dans le flux. " + platform::SystemErrorText(ERROR_DISK_FULL));
}

// The transfers of a read past the cache start and end on whole sectors and
// land aligned in memory, whatever the caller's position, buffer and count;
// together they give the caller exactly the bytes asked for, or those left.
TEST(FileStream, UnbufferedTransfersAreWholeAlignedSectors) {
    constexpr std::int64_t unit = 4096, bounce = 65536, largest = std::int64_t {1} << 30, block = 524288;
    // Stands for a memory address on a 4096-byte boundary. It is used in sums and never read or
    // written through.
    constexpr std::uintptr_t aligned = 0x100000;
    struct Case {
        const char* what;
        std::int64_t offset;
        std::uintptr_t destination;
        std::int64_t wanted;
        std::int64_t fileSize;
        int transfers;  // how many it takes: the aligned blocks go straight in
    };
    // The counts follow from the limits. An unaligned buffer takes 524288 / 65536 = 8 bounces. The
    // short last block takes 4096 bytes directly, then 904 through the bounce buffer. Beyond 4 GiB
    // the first bounce loses 512 bytes to the skip and yields 65024, seven more yield 65536 each,
    // and a ninth brings the last 512.
    const Case cases[] = {
        {"an aligned block", block, aligned, block, 3 * block, 1},
        {"a short last block", 2 * block, aligned, 5000, 2 * block + 5000, 2},
        {"a file smaller than a sector", 0, aligned, 100, 100, 1},
        {"an unaligned buffer", 0, aligned + 1, block, block, 8},
        {"an unaligned position", 1000, aligned, 10000, 20000, 1},
        {"more than is left", 0, aligned, block, 1000, 2},
        {"an empty file", 0, aligned, block, 0, 1},
        {"beyond 4 GiB", (std::int64_t {5} << 30) + 512, aligned, block, std::int64_t {6} << 30, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t got = 0;
        int transfers = 0;
        // The cap ends the loop if the plan advances by too little each time.
        while (got < c.wanted && transfers < 100) {
            const std::int64_t offset = c.offset + got;
            const auto t = platform::win32::NextSectorTransfer(offset, c.destination + static_cast<std::uintptr_t>(got),
                                                               c.wanted - got, unit, bounce, largest);
            ++transfers;
            EXPECT_EQ(t.fileOffset % unit, 0);
            EXPECT_EQ(t.length % unit, 0);
            EXPECT_GT(t.length, 0);
            // A direct transfer lands in the caller's memory, so the address must be aligned, the
            // offset exact and the length no more than is still wanted.
            if (t.direct) {
                EXPECT_EQ((c.destination + static_cast<std::uintptr_t>(got)) % unit, 0u);
                EXPECT_EQ(t.fileOffset, offset);
                EXPECT_LE(t.length, c.wanted - got);
            } else {
                // A bounced transfer may begin before the caller's position; skip is the distance.
                // At position 1000 it begins at 0 and skips 1000.
                EXPECT_EQ(t.fileOffset + t.skip, offset);
                EXPECT_LE(t.length, bounce);
            }
            // What the system returns: whole sectors, fewer bytes at the end of the file.
            const std::int64_t read = std::clamp(c.fileSize - t.fileOffset, std::int64_t {0}, t.length);
            // Bytes before the position and beyond the request are not counted. Once 1000 bytes of
            // a 1000-byte file are taken, the next transfer reads 1000, skips 1000 and gives 0,
            // which is the end of the file.
            const std::int64_t useful = t.direct ? read : std::clamp(read - t.skip, std::int64_t {0}, c.wanted - got);
            if (useful == 0) break;
            got += useful;
        }
        EXPECT_EQ(got, std::clamp(c.fileSize - c.offset, std::int64_t {0}, c.wanted));
        EXPECT_EQ(transfers, c.transfers);
    }
}

// Reads past the cache give the file's own bytes at every position, for
// aligned and unaligned buffers, block and odd-sized reads, on the temporary
// folder and on the sized drive; a read past the end raises the read error.
TEST(FileStream, UnbufferedReadsGiveTheFilesBytes) {
    struct Case {
        const char* what;
        std::int64_t size;
        std::size_t bufferOffset;  // from a 4,096-byte boundary
        std::int64_t readSize;
    };
    const Case cases[] = {
        {"aligned blocks and a short last one", 3 * 524288 + 100, 0, 524288},
        {"an unaligned buffer", 524288 + 4097, 1, 524288},
        {"odd reads off the sectors", 200000, 0, 1000},
        {"a file smaller than a sector", 100, 0, 524288},
        {"an empty file", 0, 0, 524288},
    };
    // The pattern differs from sector to sector, so data from the wrong sector shows: byte 0 gives
    // 0 and byte 4096 gives 190.
    const auto byteAt = [](std::int64_t i) { return static_cast<char>((i * 131 + i / 4096) % 251); };
    testsupport::TempDir dir;
    std::vector<std::string> folders {dir.Path() + "\\"};
    const auto drive = testsupport::SizedDrive::FromEnvironment();
    if (drive.Present()) folders.push_back(drive.root);
    for (const std::string& folder : folders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(folder + ": " + c.what);
            const std::string file = folder + "pattern.bin";
            {
                std::string bytes(static_cast<std::size_t>(c.size), '\0');
                for (std::int64_t i = 0; i < c.size; ++i) bytes[static_cast<std::size_t>(i)] = byteAt(i);
                // The temporary stream closes at the end of the statement; left open, it would
                // clash with the exclusive open below.
                std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            std::vector<char> storage(static_cast<std::size_t>(c.readSize) + 8192);
            // Rounds up to the next multiple of 4096: 0x12345 becomes 0x13000. The 8192 spare
            // bytes cover this step and the offset added after it.
            const auto base = (reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) & ~std::uintptr_t {4095};
            char* buffer = reinterpret_cast<char*>(base) + c.bufferOffset;
            {
                TFileStream stream(file, platform::fmOpenRead | platform::fmNoFollow);
                ASSERT_EQ(stream.Size(), c.size);
                while (stream.Position() < c.size) {
                    const std::int64_t start = stream.Position();
                    // ReadBuffer must deliver the full count, so the last request is cut to what
                    // is left: 100 bytes after three blocks in the first case.
                    const std::int64_t count = std::min(c.size - start, c.readSize);
                    stream.ReadBuffer(buffer, count);
                    ASSERT_EQ(stream.Position(), start + count);
                    for (std::int64_t i = 0; i < count; ++i) ASSERT_EQ(buffer[i], byteAt(start + i)) << "at " << start + i;
                }
                // At the end of the file Read returns 0 and raises nothing.
                EXPECT_EQ(stream.Read(buffer, c.readSize), 0);
            }
            // True for the 100-byte file and the empty one.
            if (c.size < c.readSize) {  // one read asking for more than the file holds
                TFileStream stream(file, platform::fmOpenRead);
                EXPECT_EQ(stream.Read(buffer, c.readSize), c.size);
                EXPECT_EQ(stream.Position(), c.size);
            }
            {
                TFileStream stream(file, platform::fmOpenRead);
                std::string raised;
                try {
                    // One byte too many where the read size allows it: the 100-byte file is asked
                    // for 101 and raises. The larger files are asked for a normal block, which
                    // they can fill, and must raise nothing.
                    stream.ReadBuffer(buffer, std::min(c.size + 1, c.readSize));
                } catch (const platform::Exception& error) {
                    raised = error.what();
                }
                EXPECT_EQ(raised, c.size + 1 <= c.readSize ? "Erreur de lecture du flux" : "");
            }
            // Succeeds only if the streams above have let go of the file, and leaves the name free
            // for the next case.
            EXPECT_TRUE(platform::DeleteFileByName(file));
        }
    }
}

}  // namespace
