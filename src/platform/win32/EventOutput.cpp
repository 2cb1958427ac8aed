#include "platform/EventOutput.h"

#include <algorithm>
#include <cctype>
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

// True when both handles are one file (its volume and its number on it).
bool SameFile(HANDLE opened, const std::string& other) {
    const win32::UniqueHandle file(::CreateFileA(other.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    if (!file.Valid() || !::GetFileInformationByHandle(opened, &a) || !::GetFileInformationByHandle(file.Get(), &b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// A reader that went away: the pipe is closed, being closed, or no longer connected.
bool ReaderGone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

[[noreturn]] void Refuse(HANDLE handle, std::string_view text, const std::string& path, DWORD error = 0) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    throw Exception(error == 0 ? FormatText(text, {path})
                               : FormatText(text, {path, SystemErrorText(static_cast<int>(error))}));
}

}  // namespace

TEventOutput::TEventOutput(const std::string& path, const std::string& spared) {
    const TOutputKind kind = KindOf(path);
    if (kind == TOutputKind::Device) Refuse(INVALID_HANDLE_VALUE, texts::OutputIsDevice, path);
    // A pipe exists already, made by its reader. A file is not emptied yet: what it is is looked at first.
    const HANDLE handle = kind == TOutputKind::Pipe
                              ? ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                              : ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Refuse(handle, texts::OutputOpenError, path, ::GetLastError());
    if (kind == TOutputKind::File) {
        if (!spared.empty() && SameFile(handle, spared)) Refuse(handle, texts::OutputIsScanned, path);
        if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle))
            Refuse(handle, texts::OutputOpenError, path, ::GetLastError());
    }
    handle_ = win32::FromHandle(handle);
}

TEventOutput::~TEventOutput() { ::CloseHandle(win32::ToHandle(handle_)); }

bool TEventOutput::Write(std::string_view text) {
    while (!failed_ && !text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20));
        DWORD written = 0;
        const BOOL done = ::WriteFile(win32::ToHandle(handle_), text.data(), chunk, &written, nullptr);
        if (!done || written == 0) {
            const DWORD error = done ? ERROR_WRITE_FAULT : ::GetLastError();
            failed_ = true;
            if (!ReaderGone(error)) failureReason_ = SystemErrorText(static_cast<int>(error));
            break;
        }
        text.remove_prefix(written);
    }
    return !failed_;
}

}  // namespace platform
