/*
 * Replaces a file's contents as a whole: the bytes go to a randomly named file in the same folder,
 * which is flushed, closed and then renamed over the target. A step runs only if the one before
 * returned 0, so a failure before the rename leaves the old file untouched and the destructor
 * deletes the new one.
 */
#include "platform/FileSave.h"

#include <algorithm>
#include <random>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

// The new file beside the one it replaces: removed with its handle closed,
// unless it has been moved into place.
class TNewFile {
public:
    explicit TNewFile(const std::string& folder) {
        static constexpr char Hex[] = "0123456789abcdef";
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = folder + "disktest-";
            // Lowest four bits first: 0x1234abcd gives "dcba4321".
            for (unsigned bits = entropy(), i = 0; i < 8; ++i, bits >>= 4) name.push_back(Hex[bits & 0xFU]);
            name += ".tmp";
            FHandle = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (FHandle != INVALID_HANDLE_VALUE) {
                FName = std::move(name);
                return;
            }
            // Only a taken name is worth another draw; other errors end the search.
            if (::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        FError = ::GetLastError();
    }
    ~TNewFile() {
        if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
        if (!FName.empty()) ::DeleteFileA(FName.c_str());
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Each step returns 0 or the system's error code.
    DWORD Error() const { return FError; }
    DWORD Write(std::string_view contents) {
        while (!contents.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1U << 30));
            DWORD written = 0;
            if (!::WriteFile(FHandle, contents.data(), chunk, &written, nullptr)) return ::GetLastError();
            // Success with nothing written would otherwise loop forever.
            if (written == 0) return ERROR_WRITE_FAULT;
            contents.remove_prefix(written);
        }
        return 0;
    }
    DWORD PutOnMedium() {
        if (!::FlushFileBuffers(FHandle)) return ::GetLastError();
        const HANDLE handle = FHandle;
        // Cleared before closing, so that the destructor cannot close the handle twice. It must be
        // closed before RenameTo, since share mode 0 would block the move.
        FHandle = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? 0 : ::GetLastError();
    }
    DWORD RenameTo(const std::string& path) {
        if (!::MoveFileExA(FName.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ::GetLastError();
        // An empty name tells the destructor that nothing is left to delete.
        FName.clear();
        return 0;
    }

private:
    std::string FName;
    HANDLE FHandle = INVALID_HANDLE_VALUE;
    DWORD FError = 0;
};

}  // namespace

void SaveWholeFile(const std::string& path, std::string_view contents) {
    const auto separator = path.find_last_of("\\/:");
    // The separator stays: "C:\a\b.txt" gives "C:\a\", "C:b.txt" gives "C:", and a bare name gives
    // the current directory.
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    TNewFile file(folder);
    DWORD error = file.Error();
    if (error == 0) error = file.Write(contents);
    if (error == 0) error = file.PutOnMedium();
    if (error == 0) error = file.RenameTo(path);
    if (error != 0)
        throw Exception(FormatText(texts::FileSaveError, {ExpandFileName(path), SystemErrorText(static_cast<int>(error))}));
}

}  // namespace platform
