/*
 * Walks the system's volumes and gathers for each its name, its mount paths and its disk extents.
 * ListVolumes drives the other two functions; when one of them fails it gives an empty list, so
 * the volume is still listed, without that detail.
 */
#include "platform/win32/Volumes.h"

#include <algorithm>

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform::win32 {

namespace {

// The folders a volume is mounted on; a multi-string, grown until it fits.
std::vector<std::string> MountPathsOf(const std::string& name) {
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD needed = 0;
    while (!::GetVolumePathNamesForVolumeNameA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        // Another try is made only when the buffer was too small and the size asked for is larger;
        // without the second test the loop could repeat with the same buffer.
        if (::GetLastError() != ERROR_MORE_DATA || needed <= buffer.size()) return {};
        buffer.resize(needed);
    }
    std::vector<std::string> paths;
    // With "C:\" and "E:\" the paths start at offsets 0 and 4, and the empty string at 8 ends the
    // walk.
    for (const char* path = buffer.data(); path < buffer.data() + buffer.size() && *path != '\0';
         path += std::char_traits<char>::length(path) + 1)
        paths.emplace_back(path);
    return paths;
}

}  // namespace

std::vector<VolumeExtent> ExtentsOfVolume(const std::string& device) {
    std::vector<VolumeExtent> extents;
    // No access asked: the question needs none, and a volume in use still answers it.
    const UniqueHandle handle(::CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    if (!handle.Valid()) return extents;
    // VOLUME_DISK_EXTENTS already holds one extent, so 31 more make room for 32, the bound the
    // loop below keeps to.
    std::vector<std::uint8_t> answer(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    if (!::DeviceIoControl(handle.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, answer.data(),
                           static_cast<DWORD>(answer.size()), &returned, nullptr))
        return extents;
    const auto* found = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(answer.data());
    for (DWORD i = 0; i < found->NumberOfDiskExtents && i < 32; ++i)
        extents.push_back({found->Extents[i].DiskNumber, found->Extents[i].ExtentLength.QuadPart});
    return extents;
}

std::vector<Volume> ListVolumes() {
    std::vector<Volume> volumes;
    char name[MAX_PATH + 1] = {};
    const HANDLE search = ::FindFirstVolumeA(name, sizeof name);
    if (search == INVALID_HANDLE_VALUE) return volumes;
    do {
        Volume volume;
        volume.name = name;
        volume.paths = MountPathsOf(volume.name);
        // The final backslash must go: with it the call would open the volume's root folder, not
        // the volume.
        volume.extents = ExtentsOfVolume(VolumeDevice(volume.name));
        volumes.push_back(std::move(volume));
    } while (::FindNextVolumeA(search, name, sizeof name));
    ::FindVolumeClose(search);
    return volumes;
}

}  // namespace platform::win32
