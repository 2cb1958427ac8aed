// What the surface scan's window needs to run the scan elevated: the pipe it
// reads and the child's output into it, the child's command line, and the
// question whether the user may read the device at all.
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

TEST(ReadAccess, AFileIsReadableAndNeitherAFolderNorAMissingPathIsRefusedForRights) {
    testsupport::TempDir folder;
    EXPECT_EQ(CheckReadAccess(folder.WriteFile("disque.img", 4096)), TReadAccess::Readable);
    EXPECT_EQ(CheckReadAccess(folder.Path()), TReadAccess::Other);
    EXPECT_EQ(CheckReadAccess(folder / "introuvable.img"), TReadAccess::Other);
}
