#pragma once
// What an open handle holds, as TOpenedObject, taken from the handle alone so
// that a description of a path and a later open of it can be compared. Which
// of the two a path is, is told by its name (win32::IsDevicePath), never by
// the handle: a file system answers a file's device controls for its volume.
#include <cstdint>
#include <optional>

#include "platform/BlockDevice.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform::win32 {

// An image file: its volume's serial number and its index on that volume, which
// stay the file's whatever names it (a link, a hard link, another spelling).
// Nothing when the handle holds no file (a folder, a device).
inline std::optional<TOpenedObject> FileObjectOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return TOpenedObject{true, info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A device: its disk's number and its partition's (0 for a whole disk) as one
// number, stable while it is open; zeros when the device gives none.
inline TOpenedObject DeviceObjectOf(HANDLE device) {
    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                           nullptr))
        return {};
    return {false, (static_cast<std::uint64_t>(number.DeviceNumber) << 32) | number.PartitionNumber, 0};
}

}  // namespace platform::win32
