/*
 * Reads pieces of a file past the system cache. The constructor opens it and learns the sector
 * unit; ReadAt then rounds a request out to whole units, because unbuffered reads accept nothing
 * else, and goes through FBounce when the rounding changed something. Failures surface as
 * Exception, and the handle is closed with the object.
 */
#include "platform/MediumReader.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/SectorUnit.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

[[noreturn]] void RaiseReadError(DWORD error) {
    throw Exception(FormatText(texts::ReadErrorWithReason, {SystemErrorText(static_cast<int>(error))}));
}

}  // namespace

TMediumReader::TMediumReader(const std::string& fileName) : FFileName(fileName) {
    // Past the system cache; the writer holds the file and lets it be read only.
    const HANDLE file = ::CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Exception(FormatText(texts::FileOpenError, {ExpandFileName(fileName), SystemErrorText(static_cast<int>(::GetLastError()))}));
    FHandle = win32::FromHandle(file);
    FSectorUnit = win32::SectorUnitOf(file);
}

TMediumReader::~TMediumReader() {
    if (FHandle != -1) ::CloseHandle(win32::ToHandle(FHandle));
}

// A request that is already whole units goes straight into the caller's memory, so buffer must
// then be aligned to the unit too.
void TMediumReader::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    // Sectors larger than the unit: the whole sectors around the piece, through a buffer of their own.
    const std::int64_t start = offset & ~(FSectorUnit - 1);
    // With a unit of 4,096, offset 5000 and count 1000 give start 4096 and length 4096, and the
    // caller's bytes begin 904 into the target.
    const std::int64_t length = ((offset + count + FSectorUnit - 1) & ~(FSectorUnit - 1)) - start;
    char* target = static_cast<char*>(buffer);
    if (start != offset || length != count) {
        // One unit more than the length leaves room to move the start up to an aligned address.
        FBounce.resize(static_cast<std::size_t>(length + FSectorUnit));
        const auto address = (reinterpret_cast<std::uintptr_t>(FBounce.data()) + static_cast<std::uintptr_t>(FSectorUnit - 1)) &
                             ~static_cast<std::uintptr_t>(FSectorUnit - 1);
        target = reinterpret_cast<char*>(address);
    }
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD read = 0;
    if (!::ReadFile(win32::ToHandle(FHandle), target, static_cast<DWORD>(length), &read, &at)) RaiseReadError(::GetLastError());
    // The file is shorter than what was written.
    if (static_cast<std::int64_t>(read) < offset - start + count) throw Exception(std::string(texts::ReadError));
    if (target != buffer) std::memcpy(buffer, target + (offset - start), static_cast<std::size_t>(count));
}

}  // namespace platform
