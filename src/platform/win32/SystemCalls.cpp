#include "platform/SystemCalls.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && !IsSeparator(folder.back()) && folder.back() != ':') folder.push_back('\\');
    return folder;
}

// "\\server\share\" of a network path, or empty.
std::string ShareRootOf(const std::string& path) {
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return {};
    const auto serverEnd = path.find_first_of("\\/", 2);
    if (serverEnd == std::string::npos || serverEnd == 2) return {};
    const auto shareEnd = path.find_first_of("\\/", serverEnd + 1);
    std::string root = path.substr(0, shareEnd);
    if (root.size() == serverEnd + 1) return {};  // no share name
    return root + '\\';
}

}  // namespace

std::uint32_t TickCount() { return ::GetTickCount(); }

bool IsFolder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsOnSystemFileSystem(const std::string&) { return false; }  // Windows makes up no file system

bool DisplayIsNamed() { return true; }  // the desktop is always there

bool StandardErrorIsTerminal() {
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void UseStartingConsole() {
    const auto missing = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool output = missing(STD_OUTPUT_HANDLE), error = missing(STD_ERROR_HANDLE);
    if ((!output && !error) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The console's screen buffer becomes the standard handle, for the
    // program's whole life (the system closes it at the end), and the C stream.
    const auto use = [](DWORD which, FILE* stream) {
        const HANDLE console = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) return;
        ::SetStdHandle(which, console);
        std::freopen("CONOUT$", "w", stream);
    };
    if (output) use(STD_OUTPUT_HANDLE, stdout);
    if (error) use(STD_ERROR_HANDLE, stderr);
}

std::int64_t FreeSpaceForCaller(const std::string& driveRoot) {
    if (driveRoot.empty()) return -1;  // the API would take it for the current drive
    ULARGE_INTEGER freeForCaller {};
    if (!::GetDiskFreeSpaceExA(driveRoot.c_str(), &freeForCaller, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(freeForCaller.QuadPart);
}

std::string DriveOf(const std::string& path) {
    if (path.empty()) return {};
    const std::string full = ExpandFileName(path);
    if (full.size() >= 2 && full[1] == ':' && std::isalpha(static_cast<unsigned char>(full[0])))
        return {static_cast<char>(std::toupper(static_cast<unsigned char>(full[0]))), ':', '\\'};
    return ShareRootOf(full);
}

bool DeleteFileByName(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

std::string DeleteFileGivingReason(const std::string& path) {
    return ::DeleteFileA(path.c_str()) != 0 ? std::string() : SystemErrorText(static_cast<int>(::GetLastError()));
}

std::string TempFolder() {
    char buffer[1024];
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    // 0 is a failure; a length that does not fit is the size the path would
    // need, and the buffer then holds nothing of it.
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
    const std::string where = folder.empty() ? "." : folder;
    char buffer[MAX_PATH];
    if (::GetTempFileNameA(where.c_str(), prefix.c_str(), 0, buffer) == 0) {
        const DWORD error = ::GetLastError();
        // Nothing was written to the buffer: the text shows the form of the
        // names the system tried, with the first three characters of the prefix.
        const std::string tried = WithSeparator(where) + prefix.substr(0, 3) + "xxxx.tmp";
        throw Exception(FormatText(texts::FileCreateError, {ExpandFileName(tried), SystemErrorText(static_cast<int>(error))}));
    }
    return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

std::string ExpandFileName(const std::string& path) {
    if (path.empty()) return path;
    DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    // The size can grow between the two calls if the current folder changes.
    for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
        std::vector<char> buffer(size);
        const DWORD length = ::GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
        if (length == 0) break;
        if (length < size) return std::string(buffer.data(), length);
        size = length;
    }
    return path;
}

std::string SystemErrorText(int errorNumber) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorNumber), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    const std::unique_ptr<char, decltype(&::LocalFree)> owned(text, &::LocalFree);
    if (length == 0 || text == nullptr) return FormatText(texts::UnknownSystemError, {std::to_string(errorNumber)});
    std::string message(text, length);
    // The system ends its texts with a line break, which has no place in an error line.
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') message.pop_back();
    return message;
}

}  // namespace platform
