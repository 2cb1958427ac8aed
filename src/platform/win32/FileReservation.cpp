/*
 * Sets the length of an existing file to a given byte count, so that the volume commits the room
 * up front, and turns a refusal into an exception whose class tells a full drive from other
 * failures.
 */
#include "platform/FileReservation.h"

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

[[noreturn]] void RaiseReserveError(const std::string& path, std::int64_t bytes, DWORD error) {
    std::string text = FormatText(texts::ReserveError, {std::to_string(bytes), path, SystemErrorText(static_cast<int>(error))});
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) throw DriveFullError(text);
    throw Exception(text);
}

}  // namespace

void ReserveFileSpace(const std::string& path, std::int64_t bytes) {
    // The file must already exist. A link at the end of the path is opened itself, not followed,
    // and others may read meanwhile but not write.
    const win32::UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) RaiseReserveError(path, bytes, ::GetLastError());
    LARGE_INTEGER end {};
    end.QuadPart = bytes;
    // NTFS, FAT and exFAT give the file its clusters as its end is set.
    if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get()))
        RaiseReserveError(path, bytes, ::GetLastError());
}

}  // namespace platform
