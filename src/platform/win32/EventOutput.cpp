#include "platform/EventOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

enum class TOutputKind { File, Pipe, Device };

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// From the full path: the device namespaces (\\.\, \\?\) name disks, volumes
// and other devices (\\.\PhysicalDrive1, \\.\E:, \\.\NUL), except a named
// pipe and a file under a drive or a share (\\?\C:\..., \\?\UNC\...).
TOutputKind KindOf(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    const bool local = StartsWithNoCase(full, "\\\\.\\");
    if (!local && !StartsWithNoCase(full, "\\\\?\\")) return TOutputKind::File;
    const std::string_view rest = std::string_view(full).substr(4);
    if (local && StartsWithNoCase(rest, "pipe\\") && rest.size() > 5) return TOutputKind::Pipe;
    const bool underDrive = rest.size() > 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
                            rest[2] == '\\';
    return underDrive || StartsWithNoCase(rest, "UNC\\") ? TOutputKind::File : TOutputKind::Device;
}

// True when `opened` is the file that `other` names (its volume and its number on it): a hard
// link or another spelling of it included.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& opened, const std::string& other) {
    const win32::UniqueHandle file(::CreateFileA(other.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info)) return false;
    return opened.dwVolumeSerialNumber == info.dwVolumeSerialNumber && opened.nFileIndexHigh == info.nFileIndexHigh &&
           opened.nFileIndexLow == info.nFileIndexLow;
}

// A reader that went away: the pipe is closed, being closed, or no longer connected.
bool ReaderGone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

[[noreturn]] void Refuse(std::string_view text, const std::string& path, DWORD error = 0) {
    throw Exception(error == 0 ? FormatText(text, {path})
                               : FormatText(text, {path, SystemErrorText(static_cast<int>(error))}));
}

// A pipe exists already, made by its reader. Its server may learn who writes, never act as the
// writer: an elevated writer lends its rights to no one.
HANDLE OpenPipe(const std::string& path) {
    win32::UniqueHandle pipe(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe.Valid()) Refuse(texts::OutputOpenError, path, ::GetLastError());
    if (::GetFileType(pipe.Get()) != FILE_TYPE_PIPE) Refuse(texts::OutputNotAFile, path);
    return pipe.Release();
}

// A new file is created so; one already there is opened as itself, never as what a reparse
// point (a symbolic link, a junction) names, and is emptied only once its handle shows an
// ordinary file that the test does not read.
HANDLE OpenFile(const std::string& path, const std::string& spared) {
    constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    win32::UniqueHandle created(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, Flags, nullptr));
    if (created.Valid()) return created.Release();
    const DWORD error = ::GetLastError();
    // The name itself first, so that a link to a folder, which does not open as a file, is told as a link.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        Refuse(texts::OutputIsLink, path);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Refuse(texts::OutputOpenError, path, error);

    win32::UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, nullptr));
    if (!file.Valid()) Refuse(texts::OutputOpenError, path, ::GetLastError());
    // What is looked at is the handle written through: the name may have been swapped meanwhile.
    const DWORD type = ::GetFileType(file.Get());
    if (type == FILE_TYPE_CHAR) Refuse(texts::OutputIsDevice, path);
    BY_HANDLE_FILE_INFORMATION info {};
    if (type != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.Get(), &info)) Refuse(texts::OutputNotAFile, path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) Refuse(texts::OutputIsLink, path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) Refuse(texts::OutputNotAFile, path);
    if (!spared.empty() && SameFile(info, spared)) Refuse(texts::OutputIsScanned, path);
    // Emptied as a shell's "> FILE" does.
    if (!::SetEndOfFile(file.Get())) Refuse(texts::OutputOpenError, path, ::GetLastError());
    return file.Release();
}

// A reader gone never comes back; another failure (a full disk) loses that line only.
bool WriteStandard(std::string_view text, bool& failed) {
    if (failed) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    if (errno == EPIPE) failed = true;
    std::clearerr(stdout);
    return !failed;
}

}  // namespace

TEventOutput::TEventOutput(const std::string& path, const std::string& spared) {
    const TOutputKind kind = KindOf(path);
    if (kind == TOutputKind::Device) Refuse(texts::OutputIsDevice, path);
    FHandle = win32::FromHandle(kind == TOutputKind::Pipe ? OpenPipe(path) : OpenFile(path, spared));
}

TEventOutput::~TEventOutput() {
    if (FOwnsHandle) ::CloseHandle(win32::ToHandle(FHandle));
}

bool TEventOutput::Write(std::string_view text) {
    if (FStandard) return WriteStandard(text, FFailed);
    while (!FFailed && !text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20));
        DWORD written = 0;
        const BOOL done = ::WriteFile(win32::ToHandle(FHandle), text.data(), chunk, &written, nullptr);
        if (!done || written == 0) {
            const DWORD error = done ? ERROR_WRITE_FAULT : ::GetLastError();
            FFailed = true;
            if (!ReaderGone(error)) FFailureReason = SystemErrorText(static_cast<int>(error));
            break;
        }
        text.remove_prefix(written);
    }
    return !FFailed;
}

// Standard output, through the C runtime's stream as always (text mode: its
// new lines are a console's); nothing here waits for a stop.
TEventOutput::TEventOutput(TStandardOutput) : FOwnsHandle(false), FStandard(true) {}

bool TEventOutput::Drain() { return !FFailed; }

}  // namespace platform
