/*
 * Describes what a path stands for: an image file, a volume or a whole disk. DescribeDevice first
 * brings drive letters to one spelling, then takes one of three ways, each filling the same result
 * with identity, size and, for devices, mount points. A path that can't be opened, or is neither a
 * file nor a disk, ends in an exception, so a returned result describes something that was there
 * and could be opened.
 */
#include "platform/DeviceStanding.h"

#include <cctype>
#include <optional>
#include <sstream>

#include "platform/PlatformTexts.h"
#include "platform/StorageDescriptors.h"
#include "platform/SystemCalls.h"
#include "platform/win32/DeviceErrors.h"
#include "platform/win32/OpenedObject.h"
#include "platform/win32/StorageQuery.h"
#include "platform/win32/Volumes.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "E:", "E:\" and "\\.\E:" name one volume, opened as "\\.\E:"; anything else is returned as it is.
std::string VolumeDeviceOf(const std::string& path) {
    std::string letter = path;
    // The prefix goes first and the final separator next, so "\\.\e:\" becomes "e:\", then "e:",
    // and comes back as "\\.\E:".
    if (StartsWith(letter, "\\\\.\\") || StartsWith(letter, "\\\\?\\")) letter = letter.substr(4);
    if (!letter.empty() && (letter.back() == '\\' || letter.back() == '/')) letter.pop_back();
    if (letter.size() == 2 && letter[1] == ':' && std::isalpha(static_cast<unsigned char>(letter[0])))
        return std::string("\\\\.\\") + static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))) + ":";
    // The path as given, not the shortened copy: "\\.\PhysicalDrive1" must keep its prefix to be
    // known as a device.
    return path;
}

std::int64_t LengthOf(HANDLE device) {
    GET_LENGTH_INFORMATION length {};
    DWORD returned = 0;
    // Zero stands for a length that couldn't be read; for a volume, DescribeDevice then falls back
    // on the sum of its extents.
    return ::DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr)
               ? length.Length.QuadPart
               : 0;
}

// Vendor and product as one name, without the blanks devices pad them with; and the serial number.
void ReadDiskIdentity(HANDLE disk, TDeviceIdentity& identity) {
    const auto facts = ParseStorageDeviceDescriptor(win32::QueryStorageProperty(disk, StorageDeviceProperty));
    if (!facts) return;
    // Reading word by word drops padding at the ends and folds runs of blanks inside: "ACME   "
    // and "Disk  X" give "ACME Disk X". An empty vendor leaves no leading blank.
    std::istringstream words(facts->vendor + " " + facts->product);
    for (std::string word; words >> word;) identity.model += (identity.model.empty() ? "" : " ") + word;
    identity.serial = facts->serial;
}

std::string DiskPath(DWORD number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

// The system's name of the volume opened as `device` ("\\.\E:", "\\?\Volume{...}"), with its final backslash.
std::string VolumeNameOf(const std::string& device) {
    if (StartsWith(device, "\\\\?\\Volume{")) return device.back() == '\\' ? device : device + "\\";
    char name[MAX_PATH + 1] = {};
    // The call wants a mount point with its final backslash, so the four characters of "\\.\" are
    // cut and one backslash is added.
    const std::string root = device.substr(4) + "\\";  // "E:\"
    return ::GetVolumeNameForVolumeMountPointA(root.c_str(), name, sizeof name) ? std::string(name) : std::string();
}

}  // namespace

// The order of the questions matters: paths outside the device namespace are settled as files
// first, then a device with volume extents is a volume, and only one without them is asked for its
// disk number. Errors name the path as the caller gave it, while the identity holds the full or
// normalised one.
TDeviceStanding DescribeDevice(const std::string& path) {
    TDeviceStanding standing;
    const std::string device = VolumeDeviceOf(path);
    if (!win32::IsDevicePath(device)) {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) win32::RaiseDeviceOpenError(path, ::GetLastError());
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Exception(FormatText(texts::NotADevice, {path}));
        // The file itself, through a handle, as the probe's open will see it: its identity and its size
        // are of one file, whatever link named it.
        const win32::UniqueHandle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
        if (!file.Valid()) win32::RaiseDeviceOpenError(path, ::GetLastError());
        const std::optional<TOpenedObject> object = win32::FileObjectOf(file.Get());
        LARGE_INTEGER size {};
        // Size and object are both required, since the identity of an image rests on them; failing
        // either, the path is refused.
        if (!object || !::GetFileSizeEx(file.Get(), &size)) throw Exception(FormatText(texts::NotADevice, {path}));
        standing.imageFile = true;
        standing.object = *object;
        standing.identity.path = ExpandFileName(path);
        standing.identity.size = size.QuadPart;
        standing.identity.fileDevice = object->device;
        standing.identity.fileInode = object->inode;
        return standing;
    }

    const std::string opened = win32::VolumeDevice(device);
    const win32::UniqueHandle handle = win32::OpenForQuestions(opened);
    if (!handle.Valid()) win32::RaiseDeviceOpenError(path, ::GetLastError());
    standing.identity.path = opened;
    standing.identity.size = LengthOf(handle.Get());
    standing.object = win32::DeviceObjectOf(handle.Get());
    const std::vector<win32::Volume> volumes = win32::ListVolumes();

    // Extents are the test for a volume: a whole disk has none and goes on to the code below.
    if (const std::vector<win32::VolumeExtent> extents = win32::ExtentsOfVolume(opened); !extents.empty()) {
        // A volume: it lies on a disk (the first, should it span several), which tells who it is.
        standing.wholeDevice = DiskPath(extents.front().disk);
        // A volume whose length can't be read gets the sum of its parts: extents of 10 GB and 20
        // GB give 30 GB.
        if (standing.identity.size == 0)
            for (const win32::VolumeExtent& extent : extents) standing.identity.size += extent.bytes;
        // Model and serial belong to the disk, not to the volume, so the disk is opened as well.
        // If it doesn't open, they stay empty and the volume is still described.
        const win32::UniqueHandle disk = win32::OpenForQuestions(standing.wholeDevice);
        if (disk.Valid()) ReadDiskIdentity(disk.Get(), standing.identity);
        const std::string name = VolumeNameOf(opened);
        // Matched by the system's volume name, because a drive letter is just one of the places
        // where a volume may be mounted.
        for (const win32::Volume& volume : volumes)
            if (volume.name == name) standing.mounts = volume.paths;
        return standing;
    }

    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    // The device type keeps out what answers the question but isn't a disk, such as an optical
    // drive. The number obtained here then picks the volumes below.
    if (!::DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                           nullptr) ||
        number.DeviceType != FILE_DEVICE_DISK)
        throw Exception(FormatText(texts::NotADevice, {path}));
    ReadDiskIdentity(handle.Get(), standing.identity);
    standing.volumesDismountedWhenHeld = true;
    // Unlike a single volume's, a disk's mounts are gathered from each volume with a part on it,
    // spanned ones included.
    for (const win32::Volume& volume : volumes)
        if (volume.LiesOn(number.DeviceNumber))
            standing.mounts.insert(standing.mounts.end(), volume.paths.begin(), volume.paths.end());
    return standing;
}

}  // namespace platform
