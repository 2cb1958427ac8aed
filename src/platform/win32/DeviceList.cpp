/*
 * Builds the list of physical disks by trying the numbers 0 to 63 and questioning each disk that
 * opens. A question that fails leaves its field as it was, so the disk is still listed with what
 * it did answer. The volumes are read once beforehand and matched to each disk by the disk number
 * in their extents.
 */
#include "platform/DeviceList.h"

#include <span>
#include <vector>

#include "platform/StorageDescriptors.h"
#include "platform/win32/StorageQuery.h"
#include "platform/win32/Volumes.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform {

std::vector<TDeviceInfo> ListWholeDevices() {
    // The volumes first: each disk then takes those that lie on it.
    const std::vector<win32::Volume> volumes = win32::ListVolumes();

    std::vector<TDeviceInfo> devices;
    for (DWORD number = 0; number < 64; ++number) {
        const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
        const win32::UniqueHandle disk = win32::OpenForQuestions(path);
        // A number that doesn't open is skipped, not taken as the end: disk numbers can have gaps
        // once a disk is removed.
        if (!disk.Valid()) continue;
        TDeviceInfo device;
        device.path = path;
        const std::vector<std::uint8_t> descriptor = win32::QueryStorageProperty(disk.Get(), StorageDeviceProperty);
        if (const auto facts = ParseStorageDeviceDescriptor(descriptor)) {
            device.vendor = facts->vendor;
            device.model = facts->product;
            device.serial = facts->serial;
            device.transport = facts->transport;
            device.removable = facts->removable;
        }
        const std::vector<std::uint8_t> seek = win32::QueryStorageProperty(disk.Get(), StorageDeviceSeekPenaltyProperty);
        if (seek.size() >= sizeof(DEVICE_SEEK_PENALTY_DESCRIPTOR))
            device.rotational = reinterpret_cast<const DEVICE_SEEK_PENALTY_DESCRIPTOR*>(seek.data())->IncursSeekPenalty != FALSE;
        GET_LENGTH_INFORMATION length {};
        DWORD returned = 0;
        if (::DeviceIoControl(disk.Get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr))
            device.size = length.Length.QuadPart;
        // Only the write-protect error marks the disk read-only; another failure says nothing
        // about it.
        if (!::DeviceIoControl(disk.Get(), IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
            ::GetLastError() == ERROR_WRITE_PROTECT)
            device.readOnly = true;
        for (const win32::Volume& volume : volumes) {
            std::int64_t bytes = 0;
            // Just the share on this disk counts: a volume with 10 GB on disk 1 and 20 GB on disk
            // 2 shows 10 GB under disk 1.
            for (const win32::VolumeExtent& extent : volume.extents)
                if (extent.disk == number) bytes += extent.bytes;
            if (bytes > 0) device.partitions.push_back({volume.Shown(), bytes, volume.paths});
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace platform
