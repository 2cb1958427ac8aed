#pragma once
// The volumes of the machine and the disks they lie on: every volume the system
// knows (FindFirstVolume/FindNextVolume), with or without a drive letter, where
// it is mounted and its extents on each disk (IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

namespace platform::win32 {

struct VolumeExtent {
    DWORD disk = 0;  // N of \\.\PhysicalDriveN
    std::int64_t bytes = 0;
};

struct Volume {
    std::string name;                // "\\?\Volume{...}\", as the system names it
    std::vector<std::string> paths;  // where it is mounted: "E:\", "C:\cles\sauvegarde\"; empty when nowhere
    std::vector<VolumeExtent> extents;

    bool LiesOn(DWORD disk) const {
        for (const VolumeExtent& extent : extents)
            if (extent.disk == disk) return true;
        return false;
    }
    // The name users know it by: its first mount path, else the system's name.
    const std::string& Shown() const { return paths.empty() ? name : paths.front(); }
};

// Every volume, in the system's order; an empty list when none can be listed.
std::vector<Volume> ListVolumes();

// The extents of the volume opened through `device` ("\\.\E:", a volume's name
// without its final backslash); empty when it is no volume or cannot be asked.
std::vector<VolumeExtent> ExtentsOfVolume(const std::string& device);

// A volume's name or mount path as a device to open: "\\?\Volume{...}" without its final backslash.
inline std::string VolumeDevice(std::string name) {
    if (!name.empty() && name.back() == '\\') name.pop_back();
    return name;
}

// A name in the system's device space ("\\.\PhysicalDrive1", "\\.\E:", "\\?\Volume{...}\"),
// not a file's ("\\?\C:\carte.img").
inline bool IsDevicePath(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) != 0 && path.rfind("\\\\?\\", 0) != 0) return false;
    const std::string rest = VolumeDevice(path).substr(4);
    return !rest.empty() && rest.find_first_of("\\/") == std::string::npos;
}

}  // namespace platform::win32
