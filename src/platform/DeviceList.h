#pragma once
// The whole devices of the machine (disks, sticks, cards, loop devices with a
// backing file), each with its partitions and where they are mounted: what a
// user picks from to scan or probe a device below its file system. Linux reads
// /sys/block and /proc/self/mountinfo; Windows asks each \\.\PhysicalDriveN.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TPartitionInfo {
    std::string path;                     // "/dev/sdb1"; Windows: the volume, "E:\"
    std::int64_t size = 0;                // bytes
    std::vector<std::string> mountPoints;  // where it is mounted; empty when it is not
};

struct TDeviceInfo {
    std::string path;         // "/dev/sdb", "\\.\PhysicalDrive1"
    std::string model;        // as the device names itself (a card: its product name); may be empty
    std::string vendor;       // its maker's name; never a number (a PCI vendor id names no one)
    std::string serial;
    std::int64_t size = 0;    // bytes
    bool removable = false;
    bool rotational = false;
    bool readOnly = false;
    std::string transport;    // the bus: "usb", "ata", "nvme", "mmc", "virtio", "loop", or "" when unknown
    std::string backingFile;  // loop devices: the image they show
    std::vector<TPartitionInfo> partitions;
    // The device itself may hold a file system, without a partition table.
    std::vector<std::string> mountPoints;
};

// Every whole device, in the system's order; RAM disks and loop devices
// without a backing file are left out. An empty list when none can be read.
std::vector<TDeviceInfo> ListWholeDevices();

}  // namespace platform
