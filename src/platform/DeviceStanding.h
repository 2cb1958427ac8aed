#pragma once
// What must be known of a device before anything is written to it: whether it
// is a partition (the probe takes whole devices only), which file systems are
// mounted on it, what else uses it (loop devices, swap, other processes), and
// who it is, so that a journal of its former content is never restored onto
// another device.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/BlockDevice.h"

namespace platform {

struct TDeviceIdentity {
    std::string path;         // as given, made absolute: "/dev/sdb", "\\.\PhysicalDrive1", "/home/u/carte.img"
    std::int64_t size = 0;    // bytes
    std::string model;        // vendor and model as the device names itself; empty for an image file
    std::string serial;       // empty when the device gives none
    std::string backingFile;  // a loop device: the image it shows
    // An image file, or the image a loop device shows: the file itself, whatever path names it (its file
    // system's device and its inode). The path as typed may be replaced by a link to another file; these may not.
    std::uint64_t fileDevice = 0;
    std::uint64_t fileInode = 0;

    bool operator==(const TDeviceIdentity&) const = default;
};

// One device whatever its name is today (a stick comes back as another /dev/sdX): all but the path.
inline bool IsSameDevice(const TDeviceIdentity& a, const TDeviceIdentity& b) {
    return a.size == b.size && a.model == b.model && a.serial == b.serial && a.backingFile == b.backingFile &&
           a.fileDevice == b.fileDevice && a.fileInode == b.fileInode;
}

// A process that has the device or the image file open for writing.
struct TDeviceHolder {
    std::int64_t process = 0;  // its number
    std::string command;       // its name as the system gives it ("dd")

    bool operator==(const TDeviceHolder&) const = default;
};

struct TDeviceStanding {
    TDeviceIdentity identity;
    bool imageFile = false;
    // What was looked at, as TBlockDevice::Object() tells it of its handle: what is opened
    // afterwards must be the same device or file.
    TOpenedObject object;
    // Not empty when the path is a partition: the whole device that holds it ("/dev/sdb" for "/dev/sdb1").
    std::string wholeDevice;
    // The mounted file systems on the device or any of its partitions (an image file: on a
    // loop device that shows it), as "/dev/sdb1 → /media/stick"; Windows: the volumes, "E:\".
    std::vector<std::string> mounts;
    // Windows: opening the disk exclusively locks and dismounts its volumes (and is refused while
    // one is in use), so mounted volumes need not be unmounted first. Linux: false.
    bool volumesDismountedWhenHeld = false;
    // An image file: the loop devices attached to it ("/dev/loop3"), which may write to it.
    std::vector<std::string> loopDevices;
    // Linux. A device: the loop devices whose backing file is it or one of its partitions
    // ("/dev/loop5"); they write to it whoever uses them, and claim nothing that O_EXCL sees.
    std::vector<std::string> backingFor;
    // Linux: the device is write-protected (a card's lock, a read-only loop device, blockdev --setro).
    bool writeProtected = false;
    // Linux: the swap areas on it, the device or one of its partitions, or the image file ("/dev/sdb2").
    std::vector<std::string> swaps;
    // Linux: the other processes with the device (or one of its partitions) or the image file
    // open for writing, as far as this process may look (root: every process); never this one.
    std::vector<TDeviceHolder> writers;
};

// Raises Exception (or AccessDeniedError) as TBlockDevice's constructor does
// for a path that does not exist or is not a device of storage nor a regular file.
TDeviceStanding DescribeDevice(const std::string& path);

}  // namespace platform
