// What the device tools' window needs to run its helper elevated: the pipe it
// reads and the helper's output into it, the helper's command line, and the
// question whether the user may read the device at all; and what the helper
// checks of what it opens: an output that is no link, no device and not the
// file read, and a device or image that is still what was looked at.
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "platform/ElevatedProcess.h"
#include "platform/EventOutput.h"
#include "platform/Exception.h"
#include "platform/InboundPipe.h"
#include "platform/PlatformTexts.h"
#include "platform/ReadAccess.h"
#include "platform/win32/Win32.h"
#include "support/TempDir.h"

// After windows.h, which it needs.
#include <shellapi.h>

using namespace platform;

namespace {

std::wstring Wide(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);  // its terminating zero
    return narrow;
}

// The arguments as the system splits the command line, the program's name left out.
std::vector<std::string> SplitBack(const std::string& line) {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(Wide("disktest.exe " + line).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(split[i]));
    ::LocalFree(split);
    return arguments;
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The text an output to `path` is refused with, or "opened".
std::string RefusalOf(const std::string& path, const std::string& spared) {
    try {
        TEventOutput output(path, spared);
        return "opened";
    } catch (const Exception& error) {
        return error.Message();
    }
}

// Takes from `pipe` until `data` holds `wanted` bytes or the pipe ends; at most ten seconds.
TInboundPipe::TState TakeUntil(TInboundPipe& pipe, std::string& data, std::size_t wanted) {
    TInboundPipe::TState state = TInboundPipe::TState::Open;
    for (int waits = 0; waits < 100 && data.size() < wanted && state == TInboundPipe::TState::Open; ++waits) {
        ::WaitForSingleObject(win32::ToHandle(pipe.NotifyHandle()), 100);
        state = pipe.Take(data);
    }
    return state;
}

}  // namespace

TEST(ElevatedProcess, ArgumentsComeBackAsTheyWereGiven) {
    const std::vector<std::string> arguments{"--surface",
                                             "\\\\.\\PhysicalDrive1",
                                             "C:\\Images de test\\carte.img",
                                             "C:\\dossier avec espace\\",
                                             "",
                                             "dit \"bonjour\"",
                                             "a\\\\\"b",
                                             "tab\there",
                                             "\\\\.\\pipe\\disktest-surface-12-1",
                                             "périphérique é"};
    EXPECT_EQ(SplitBack(QuoteArguments(arguments)), arguments);
    EXPECT_EQ(QuoteArguments({"--surface", "\\\\.\\E:", "--json"}), "--surface \\\\.\\E: --json");
}

TEST(InboundPipe, CarriesTheLinesOfItsWriterAndClosingItFailsTheNextWrite) {
    TInboundPipe pipe("disktest-test");
    const std::string stem = "\\\\.\\pipe\\disktest-test-" + std::to_string(::GetCurrentProcessId()) + "-";
    EXPECT_EQ(pipe.Path().rfind(stem, 0), 0u) << pipe.Path();
    // A second pipe beside it takes the next free name.
    const TInboundPipe other("disktest-test");
    EXPECT_NE(other.Path(), pipe.Path());
    EXPECT_EQ(other.Path().rfind(stem, 0), 0u) << other.Path();

    std::string data;
    EXPECT_EQ(pipe.Take(data), TInboundPipe::TState::Open);  // no writer yet
    EXPECT_FALSE(pipe.Connected());
    // More than the pipe holds: the writer waits for the reader, on a thread of its own.
    const std::string lines = "{\"event\":\"test_started\"}\n" + std::string(200000, 'x') + "\n";
    bool written = false;
    std::thread writer([&] {
        TEventOutput output(pipe.Path(), "");
        written = output.Write(lines);
    });
    TakeUntil(pipe, data, lines.size());
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(pipe.Connected());
    EXPECT_EQ(data, lines);
    // The writer closed its end: the pipe ends, and for good.
    EXPECT_EQ(TakeUntil(pipe, data, data.size() + 1), TInboundPipe::TState::Ended);
    EXPECT_EQ(pipe.Take(data), TInboundPipe::TState::Ended);

    // The reader gone, the writer's next write fails with no reason to tell: its reader left.
    auto reader = std::make_unique<TInboundPipe>("disktest-test");
    TEventOutput output(reader->Path(), "");
    EXPECT_TRUE(output.Write("un\n"));
    reader.reset();
    EXPECT_FALSE(output.Write("deux\n"));
    EXPECT_EQ(output.FailureReason(), "");
    EXPECT_FALSE(output.Write("trois\n"));
}

TEST(EventOutput, EmptiesAFileAndRefusesDevicesAndTheFileRead) {
    testsupport::TempDir folder;
    const std::string file = folder.WriteFile("sortie.txt", 1000, '#');
    {
        TEventOutput output(file, folder / "disque.img");
        EXPECT_TRUE(output.Write("ligne\n"));
    }
    std::string contents;
    {
        const win32::UniqueHandle read(::CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        char buffer[2000] = {};
        DWORD count = 0;
        ASSERT_TRUE(::ReadFile(read.Get(), buffer, sizeof buffer, &count, nullptr));
        contents.assign(buffer, count);
    }
    EXPECT_EQ(contents, "ligne\n");

    // The file that the scan reads, however it is spelt, is left as it is.
    const std::string image = folder.WriteFile("disque.img", 4096, 'z');
    std::string spelt = image;
    for (char& c : spelt) c = c == '\\' ? '/' : c;
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string_view>>{
             {spelt, texts::OutputIsScanned},
             {"\\\\.\\PhysicalDrive0", texts::OutputIsDevice},
             {"\\\\.\\C:", texts::OutputIsDevice},
             {"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0", texts::OutputIsDevice}}) {
        SCOPED_TRACE(path);
        try {
            TEventOutput output(path, image);
            ADD_FAILURE() << "opened";
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.Message()), FormatText(text, {path}));
        }
    }
    LARGE_INTEGER size {};
    const win32::UniqueHandle kept(::CreateFileA(image.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(::GetFileSizeEx(kept.Get(), &size));
    EXPECT_EQ(size.QuadPart, 4096);
}

TEST(EventOutput, CreatesANewFileAndKnowsTheFileReadByItselfNotByItsName) {
    testsupport::TempDir folder;
    const std::string made = folder / "nouvelle.jsonl";
    {
        TEventOutput output(made, "");
        EXPECT_TRUE(output.Write("ligne\n"));
    }
    EXPECT_EQ(FileSize(made), 6);
    // A hard link is the file itself under another name: the file read is left as it is.
    const std::string image = folder.WriteFile("disque.img", 4096, 'z');
    const std::string hardLink = folder / "autre nom.img";
    ASSERT_TRUE(::CreateHardLinkA(hardLink.c_str(), image.c_str(), nullptr));
    EXPECT_EQ(RefusalOf(hardLink, image), FormatText(texts::OutputIsScanned, {hardLink}));
    EXPECT_EQ(FileSize(image), 4096);
}

TEST(EventOutput, ALinkIsNeverFollowed) {
    testsupport::TempDir folder;
    const std::string victim = folder.WriteFile("victime.txt", 100, 'v');
    const std::string link = folder / "lien.jsonl";
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    ::CreateSymbolicLinkA(link.c_str(), victim.c_str(), kUnprivileged);
    const DWORD attributes = ::GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "this system made no symbolic link (Wine's CreateSymbolicLink makes none; "
                        "Windows needs the privilege or developer mode)";
    EXPECT_EQ(RefusalOf(link, ""), FormatText(texts::OutputIsLink, {link}));
    EXPECT_EQ(FileSize(victim), 100);
}

// What the probe compares: the device or file that was described, and what its open holds.
TEST(OpenedObject, AnImageIsKnownByItsFileWhicheverNameItIsOpenedBy) {
    testsupport::TempDir folder;
    const std::string image = folder.WriteFile("carte.img", 65536, 'a');
    const TDeviceStanding standing = DescribeDevice(image);
    EXPECT_TRUE(standing.imageFile);
    EXPECT_TRUE(standing.object.imageFile);
    EXPECT_NE(standing.object.inode, 0u);
    EXPECT_EQ(standing.identity.fileDevice, standing.object.device);
    EXPECT_EQ(standing.identity.fileInode, standing.object.inode);
    EXPECT_EQ(standing.identity.size, 65536);
    EXPECT_EQ(TBlockDevice(image).Object(), standing.object);
    EXPECT_EQ(TBlockDevice(image, TDeviceAccess::ExclusiveWrite).Object(), standing.object);

    const std::string hardLink = folder / "carte bis.img";
    ASSERT_TRUE(::CreateHardLinkA(hardLink.c_str(), image.c_str(), nullptr));
    EXPECT_EQ(TBlockDevice(hardLink).Object(), standing.object);

    // Another file put in its place between the look and the open is another object.
    const std::string other = folder.WriteFile("autre.img", 65536, 'a');
    ASSERT_TRUE(::MoveFileExA(other.c_str(), image.c_str(), MOVEFILE_REPLACE_EXISTING));
    const TBlockDevice swapped(image);
    EXPECT_TRUE(swapped.Object().imageFile);
    EXPECT_NE(swapped.Object(), standing.object);
    EXPECT_EQ(TBlockDevice(hardLink).Object(), standing.object);  // the first file, still named there
}

TEST(ReadAccess, AFileIsReadableAndNeitherAFolderNorAMissingPathIsRefusedForRights) {
    testsupport::TempDir folder;
    EXPECT_EQ(CheckReadAccess(folder.WriteFile("disque.img", 4096)), TReadAccess::Readable);
    EXPECT_EQ(CheckReadAccess(folder.Path()), TReadAccess::Other);
    EXPECT_EQ(CheckReadAccess(folder / "introuvable.img"), TReadAccess::Other);
}
