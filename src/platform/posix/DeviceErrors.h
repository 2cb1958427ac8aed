#pragma once
// The errors a block device or an image file raises, shared by the device type
// and the description of a device, so that both tell the same thing.
#include <cerrno>
#include <string>

#include "platform/BlockDevice.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace platform::posix {

// The device is no longer there: pulled out, detached, its medium taken out.
inline bool MeansGone(int errorNumber) {
    return errorNumber == ENODEV || errorNumber == ENXIO || errorNumber == ENOMEDIUM;
}

[[noreturn]] inline void RaiseDeviceOpenError(const std::string& path, int errorNumber) {
    const std::string text = FormatText(texts::DeviceOpenError, {path, SystemErrorText(errorNumber)});
    if (errorNumber == EACCES || errorNumber == EPERM) throw AccessDeniedError(text);
    throw Exception(text);
}

}  // namespace platform::posix
