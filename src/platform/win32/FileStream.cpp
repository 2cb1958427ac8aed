#include "platform/FileStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/SectorTransfer.h"
#include "platform/win32/SectorUnit.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

// "The requested operation could not be completed due to a file system
// limitation": not in every SDK's headers (mingw-w64's lack it).
constexpr DWORD kFileSystemLimitation = 665;  // ERROR_FILE_SYSTEM_LIMITATION
// "The disk quota was exceeded": missing from mingw-w64's headers too.
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

// ReadFile and WriteFile move at most a DWORD of bytes per call.
constexpr std::int64_t kLargestTransfer = 1 << 30;

// The bounce buffer of the unbuffered reads, a multiple of the unit.
constexpr std::int64_t kLeastBounceBytes = 64 * 1024;

[[noreturn]] void RaiseOpenError(std::string_view text, const std::string& fileName, DWORD error) {
    throw Exception(FormatText(text, {ExpandFileName(fileName), SystemErrorText(static_cast<int>(error))}));
}

// The write error with the system's reason, of the class the reason calls for.
[[noreturn]] void RaiseWriteError(DWORD error) {
    if (error == ERROR_SUCCESS) error = ERROR_DISK_FULL;  // a short write: no room for more
    std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(static_cast<int>(error))});
    // FAT32 refuses to grow a file past 4 GiB less a byte with one of these.
    if (error == ERROR_FILE_TOO_LARGE || error == kFileSystemLimitation) throw FileTooLargeError(std::move(text));
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded)
        throw DriveFullError(std::move(text));
    throw Exception(std::move(text));
}

bool IsReparsePoint(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info {};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Reads up to `length` bytes at `offset`; returns how many were read (0 at the end).
DWORD ReadAt(HANDLE file, std::int64_t offset, void* target, std::int64_t length) {
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(file, target, static_cast<DWORD>(length), &read, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        throw Exception(std::string(texts::ReadError));
    }
    return read;
}

// Reads up to `count` bytes at `position` past the cache, in transfers of
// whole sectors; returns how many were read (fewer only at the end).
std::int64_t ReadUnbuffered(HANDLE file, std::int64_t position, char* bytes, std::int64_t count, std::int64_t unit,
                            std::vector<std::byte>& bounceStore) {
    const std::int64_t bounceBytes = std::max(kLeastBounceBytes, unit);
    std::int64_t done = 0;
    while (done < count) {
        const win32::SectorTransfer transfer =
            win32::NextSectorTransfer(position + done, reinterpret_cast<std::uintptr_t>(bytes + done), count - done,
                                      unit, bounceBytes, kLargestTransfer & ~(unit - 1));
        if (transfer.direct) {
            const std::int64_t read = ReadAt(file, transfer.fileOffset, bytes + done, transfer.length);
            if (read == 0) break;  // the end of the file
            done += read;
            continue;
        }
        // Grown only as far as needed (a small file's tail needs one unit), with
        // one unit to spare for the alignment.
        const auto needed = static_cast<std::size_t>(transfer.length + unit);
        if (bounceStore.size() < needed) bounceStore.resize(needed);
        const auto alignedAt = (reinterpret_cast<std::uintptr_t>(bounceStore.data()) + static_cast<std::uintptr_t>(unit - 1)) &
                               ~static_cast<std::uintptr_t>(unit - 1);
        auto* bounce = reinterpret_cast<char*>(alignedAt);
        const std::int64_t read = ReadAt(file, transfer.fileOffset, bounce, transfer.length);
        const std::int64_t useful = std::clamp(read - transfer.skip, std::int64_t {0}, count - done);
        if (useful == 0) break;  // the end of the file
        std::memcpy(bytes + done, bounce + transfer.skip, static_cast<std::size_t>(useful));
        done += useful;
    }
    return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint32_t mode) : FFileName(fileName) {
    const bool create = (mode & 0xFFFFU) == fmCreate;
    // The created file is never reached through a link, and neither is the
    // read one when the caller asks: the link itself is opened, then refused.
    const bool noFollow = create || (mode & fmNoFollow) != 0;
    const DWORD access = create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD disposition = create ? CREATE_ALWAYS : OPEN_EXISTING;
    // A file is read past the system cache, so that what is read comes from
    // the medium, also right after it was written.
    DWORD flags = create ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN;
    if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const std::string_view errorText = create ? texts::FileCreateError : texts::FileOpenError;

    // Share mode 0: nobody else may open the file while this stream holds it,
    // unless the caller lets others read it (a check of what reached the medium).
    const DWORD share = (mode & fmShareRead) != 0 ? FILE_SHARE_READ : 0;
    const HANDLE file = ::CreateFileA(fileName.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenError(errorText, fileName, ::GetLastError());
    if (noFollow && IsReparsePoint(file)) {
        ::CloseHandle(file);
        RaiseOpenError(errorText, fileName, win32::kStoppedOnLink);
    }
    FHandle = win32::FromHandle(file);
    if (!create) FSectorUnit = win32::SectorUnitOf(file);
}

TFileStream::~TFileStream() {
    if (FHandle != -1) ::CloseHandle(win32::ToHandle(FHandle));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    if (FSectorUnit != 0) {
        done = ReadUnbuffered(win32::ToHandle(FHandle), FPosition, bytes, count, FSectorUnit, FBounce);
        FPosition += done;
        return done;
    }
    while (done < count) {
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
        DWORD read = 0;
        if (!::ReadFile(win32::ToHandle(FHandle), bytes + done, chunk, &read, nullptr))
            throw Exception(std::string(texts::ReadError));
        if (read == 0) break;  // the end of the file
        done += read;
    }
    FPosition += done;
    return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Exception(std::string(texts::ReadError));
}

void TFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    DWORD error = ERROR_SUCCESS;
    while (done < count) {
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
        DWORD written = 0;
        const BOOL ok = ::WriteFile(win32::ToHandle(FHandle), bytes + done, chunk, &written, nullptr);
        if (!ok) error = ::GetLastError();
        done += written;
        if (!ok || written == 0) break;
    }
    FPosition += done;
    if (done == count) return;
    RaiseWriteError(error);
}

void TFileStream::WriteBehind() {
    // The cache manager of Windows already bounds the unwritten data of a file
    // and throttles its writer, and closing or deleting the file never waits
    // for it: nothing to do between writes.
}

void TFileStream::SetSize(std::int64_t size) {
    LARGE_INTEGER target {};
    target.QuadPart = size;
    if (!::SetFilePointerEx(win32::ToHandle(FHandle), target, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(win32::ToHandle(FHandle)))
        RaiseWriteError(::GetLastError());
    FPosition = size;
}

std::int64_t TFileStream::OnMediumTo() const { return FPosition; }

std::int64_t TFileStream::Size() const {
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(win32::ToHandle(FHandle), &size)) return -1;
    return size.QuadPart;
}

void TFileStream::FlushToMedium() {
    // The system has no call that drops a file from its cache; the read-back
    // opens the file anew and reads it past the cache.
    if (!::FlushFileBuffers(win32::ToHandle(FHandle))) RaiseWriteError(::GetLastError());
}

}  // namespace platform
