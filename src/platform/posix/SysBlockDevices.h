#pragma once
// The block devices as Linux shows them, read from a sysfs tree and the text
// of a mountinfo file, both given: /sys and /proc/self/mountinfo for the real
// machine, a made-up tree in a test. Pure apart from reading that tree (and,
// for an image file, the file's own status).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/DeviceList.h"
#include "platform/DeviceStanding.h"

namespace platform {

// The bus a block device hangs on, from the real path of its sysfs folder
// ("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/.../block/sdb"): "usb", "mmc",
// "ata", "nvme", "virtio" or "loop" (TDeviceInfo::transport), the one nearest
// the machine's root where several are crossed; "" for none of them.
std::string BusOfSysfsPath(std::string_view devicePath);

// `sysRoot`: the folder that holds block/ and dev/block/ (and the devices their links point to);
// `mountInfo`: the mountinfo text; `devFolder`: what the device names go under ("/dev").
std::vector<TDeviceInfo> ReadWholeDevices(const std::string& sysRoot, std::string_view mountInfo,
                                          const std::string& devFolder = "/dev");

// The standing of the block device numbered `major`:`minor` (a whole device or a
// partition); its identity's path is left to the caller. Its mounts include those
// of its partitions and of the devices stacked on it (device mapper: an encrypted
// or logical volume); its loop devices are those backed by it or its partitions;
// write-protected as its "ro" says. Nothing when the tree has no such device.
std::optional<TDeviceStanding> ReadDeviceStanding(const std::string& sysRoot, std::string_view mountInfo,
                                                  unsigned major, unsigned minor,
                                                  const std::string& devFolder = "/dev");

// The numbers of the block device `major`:`minor` and of its partitions; empty when the tree has no such device.
std::vector<dev_t> DeviceAndPartitions(const std::string& sysRoot, unsigned major, unsigned minor);

// The loop devices ("/dev/loop5") whose backing file is a block device numbered one of `devices`.
std::vector<std::string> LoopDevicesBackedBy(const std::string& sysRoot, const std::vector<dev_t>& devices,
                                             const std::string& devFolder = "/dev");

// The loop devices ("/dev/loop3") whose backing file is the file `device`:`inode`.
std::vector<std::string> LoopDevicesShowing(const std::string& sysRoot, std::uint64_t device, std::uint64_t inode,
                                            const std::string& devFolder = "/dev");

// The loop devices that show `imageFile` (the same file, however it was named:
// by device and inode, or by its path) into `standing.loopDevices`, and the
// mounts on them into `standing.mounts`.
void ReadImageStanding(const std::string& sysRoot, std::string_view mountInfo, const std::string& imageFile,
                       TDeviceStanding& standing, const std::string& devFolder = "/dev");

}  // namespace platform
