#include "platform/DeviceList.h"

#include <span>
#include <vector>

#include "platform/StorageDescriptors.h"
#include "platform/win32/StorageQuery.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform {

namespace {

// Asking about a disk needs no rights to read it; its length does, where given.
win32::UniqueHandle OpenForQuestions(const std::string& path) {
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{0}}) {
        const HANDLE handle = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return win32::UniqueHandle(handle);
    }
    return win32::UniqueHandle();
}

// The disk numbers a volume lies on, with the bytes it takes on each.
std::vector<std::pair<DWORD, std::int64_t>> ExtentsOf(const std::string& volume) {
    std::vector<std::pair<DWORD, std::int64_t>> extents;
    const win32::UniqueHandle handle(::CreateFileA(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_EXISTING, 0, nullptr));
    if (!handle.Valid()) return extents;
    std::vector<std::uint8_t> answer(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    if (!::DeviceIoControl(handle.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer.data(),
                           static_cast<DWORD>(answer.size()), &returned, nullptr))
        return extents;
    const auto* found = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer.data());
    for (DWORD i = 0; i < found->NumberOfDiskExtents && i < 32; ++i)
        extents.emplace_back(found->Extents[i].DiskNumber, found->Extents[i].ExtentLength.QuadPart);
    return extents;
}

}  // namespace

std::vector<TDeviceInfo> ListWholeDevices() {
    // The volumes by drive letter first: each disk then takes those that lie on it.
    struct Volume {
        std::string root;
        std::vector<std::pair<DWORD, std::int64_t>> extents;
    };
    std::vector<Volume> volumes;
    const DWORD letters = ::GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if ((letters & (1u << (letter - 'A'))) == 0) continue;
        volumes.push_back({std::string(1, letter) + ":\\", ExtentsOf(std::string("\\\\.\\") + letter + ":")});
    }

    std::vector<TDeviceInfo> devices;
    for (DWORD number = 0; number < 64; ++number) {
        const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
        const win32::UniqueHandle disk = OpenForQuestions(path);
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
        if (!::DeviceIoControl(disk.Get(), IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
            ::GetLastError() == ERROR_WRITE_PROTECT)
            device.readOnly = true;
        for (const Volume& volume : volumes) {
            std::int64_t bytes = 0;
            for (const auto& [diskNumber, extentBytes] : volume.extents)
                if (diskNumber == number) bytes += extentBytes;
            if (bytes > 0) device.partitions.push_back({volume.root, bytes, {volume.root}});
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace platform
