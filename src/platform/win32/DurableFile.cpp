/*
 * Writes a new file so that its content reaches the disk, and replaces, removes and makes room for
 * such files. A TDurableFile is created, written and then synced; closing it doesn't flush, so a
 * caller who needs the data durable must call Sync before the object goes. The class and
 * MakeFolders report failures by exception, with a full disk during creation, writing or flushing
 * as a type of its own, while RemoveDurably and ReplaceDurably return the error's text, empty on
 * success.
 */
#include "platform/DurableFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/MachineFolders.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, missing from mingw-w64's headers

bool MeansFull(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded;
}

[[noreturn]] void RaiseWriteError(DWORD error) {
    std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(static_cast<int>(error))});
    if (MeansFull(error)) throw DriveFullError(std::move(text));
    throw Exception(std::move(text));
}

// The folder's name as compared: backslashes, no separator at its end.
std::string ComparableFolder(std::string path) {
    // "C:/Data/" becomes "C:\Data". The limit of three characters keeps the backslash of "C:\",
    // without which it would mean the current folder on that drive.
    std::replace(path.begin(), path.end(), '/', '\\');
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

bool IsMachineJournalFolder(const std::string& path) {
    try {
        return ::_stricmp(ComparableFolder(path).c_str(), ComparableFolder(MachineJournalFolder()).c_str()) == 0;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

// The file inherits its folder's rights: under the user's own profile, the user's alone; in the machine's journal
// folder, the administrators' alone.
TDurableFile::TDurableFile(const std::string& path) : FPath(path) {
    // CREATE_NEW fails on a name already taken, so no existing file is overwritten, and a link at
    // that name isn't followed. Sharing is zero: nobody else can open the file while this handle
    // lives.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        std::string text = FormatText(texts::FileCreateError, {path, SystemErrorText(static_cast<int>(error))});
        if (MeansFull(error)) throw DriveFullError(std::move(text));
        throw Exception(std::move(text));
    }
    FHandle = win32::FromHandle(file);
}

TDurableFile::~TDurableFile() { ::CloseHandle(win32::ToHandle(FHandle)); }

void TDurableFile::Write(const void* bytes, std::int64_t count) {
    const auto* data = static_cast<const char*>(bytes);
    while (count > 0) {
        // WriteFile takes a 32-bit count, so large blocks go in pieces of at most 1 GiB: 2.5 GiB
        // is written as 1, 1 and 0.5.
        const auto chunk = static_cast<DWORD>(std::min<std::int64_t>(count, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(win32::ToHandle(FHandle), data, chunk, &written, nullptr)) RaiseWriteError(::GetLastError());
        // A success that wrote nothing would repeat this loop without end, so it is raised as a
        // full disk.
        if (written == 0) RaiseWriteError(ERROR_DISK_FULL);
        data += written;
        count -= written;
    }
}

// NTFS makes the file's entry durable with its data.
void TDurableFile::Sync() {
    if (!::FlushFileBuffers(win32::ToHandle(FHandle))) RaiseWriteError(::GetLastError());
    FFolderSynced = true;
}

std::string RemoveDurably(const std::string& path) {
    if (!::DeleteFileA(path.c_str())) return SystemErrorText(static_cast<int>(::GetLastError()));
    return {};
}

std::string ReplaceDurably(const std::string& from, const std::string& to) {
    // Write-through makes the call return only once the move is on the disk. Copying isn't
    // allowed, so a move to another volume fails instead of turning into a copy.
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemErrorText(static_cast<int>(::GetLastError()));
    return {};
}

void MakeFolders(const std::string& path) {
    // The elevated helper's journals are written back onto a disk with an administrator's rights: their folder is
    // made, or taken, only as the administrators' alone.
    if (IsMachineJournalFolder(path)) {
        MakeMachineFolders(path);
        return;
    }
    // The search starts after "C:\", so the root itself isn't created. "C:\a\b" makes "C:\a",
    // then, with no separator left, the whole path, and the loop ends.
    for (std::size_t separator = path.find_first_of("\\/", 3);; separator = path.find_first_of("\\/", separator + 1)) {
        const std::string part = path.substr(0, separator);
        if (!::CreateDirectoryA(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw Exception(FormatText(texts::FolderCreateError, {part, SystemErrorText(static_cast<int>(::GetLastError()))}));
        if (separator == std::string::npos) break;
    }
    // A plain file of that name also gives ERROR_ALREADY_EXISTS, so the loop alone doesn't prove
    // that the path is a folder.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw Exception(FormatText(texts::FolderCreateError, {path, SystemErrorText(ERROR_DIRECTORY)}));
}

void MakeRootsFolders(const std::string& path) { MakeFolders(path); }

std::string ProgramDataFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    // An empty variable counts as unset; otherwise the folder would land at the root of the
    // current drive.
    if (local != nullptr && local[0] != '\0') return std::string(local) + "\\disktest";
    return TempFolder() + "disktest";
}

}  // namespace platform
