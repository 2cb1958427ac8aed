#pragma once
// The errors a disk, a volume or an image file raises, shared by the device
// type and the description of a device, so that both tell the same thing.
#include <string>

#include "platform/BlockDevice.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

inline constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which some headers lack

// The device is no longer there: pulled out, its medium taken out.
inline bool MeansGone(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_NOT_READY || error == kNoSuchDevice ||
           error == ERROR_DEV_NOT_EXIST || error == ERROR_DEVICE_REMOVED;
}

[[noreturn]] inline void RaiseDeviceOpenError(const std::string& path, DWORD error) {
    const std::string text = FormatText(texts::DeviceOpenError, {path, SystemErrorText(static_cast<int>(error))});
    if (error == ERROR_ACCESS_DENIED) throw AccessDeniedError(text);
    throw Exception(text);
}

}  // namespace platform::win32
