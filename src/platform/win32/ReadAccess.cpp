#include "platform/ReadAccess.h"

#include "platform/win32/Win32.h"

namespace platform {

TReadAccess CheckReadAccess(const std::string& path) {
    // A folder opens only with backup semantics, and is refused as denied without them: it is no device.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TReadAccess::Other;
    // As the scan opens it, sharing with those who keep the disk open (a mounted volume).
    const win32::UniqueHandle device(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (device.Valid()) return TReadAccess::Readable;
    return ::GetLastError() == ERROR_ACCESS_DENIED ? TReadAccess::AccessDenied : TReadAccess::Other;
}

}  // namespace platform
