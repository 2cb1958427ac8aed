#include "platform/posix/SysBlockDevices.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/posix/MountTable.h"

namespace platform {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The first line of a sysfs attribute, trimmed; empty when it is not there.
std::string Attribute(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trimmed(line);
}

std::int64_t Number(const std::string& path) {
    const std::string text = Attribute(path);
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
        return 0;
    }
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Each loop device that shows a file ("loop3") and its backing file as the kernel names it: the
// path it was opened by.
struct TLoopBacking {
    std::string name;
    std::string backing;
};
std::vector<TLoopBacking> LoopBackings(const std::string& sysRoot) {
    std::vector<TLoopBacking> loops;
    const std::string block = sysRoot + "/block";
    for (const std::string& name : Entries(block)) {
        if (name.rfind("loop", 0) != 0) continue;
        std::string backing = Attribute(block + "/" + name + "/loop/backing_file");
        if (!backing.empty()) loops.push_back({name, std::move(backing)});
    }
    return loops;
}

using MountsByDevice = std::map<dev_t, std::vector<std::string>>;

// Device number -> mount points, in the order of the text.
MountsByDevice MountPointsByDevice(std::string_view mountInfo) {
    MountsByDevice points;
    for (const posix::MountEntry& entry : posix::ParseMountInfo(mountInfo)) points[entry.device].push_back(entry.mountPoint);
    return points;
}

// The device number a sysfs folder gives in its "dev" file ("8:17"); nothing when it gives none.
std::optional<dev_t> DeviceNumber(const std::string& folder) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(Attribute(folder + "/dev").c_str(), "%u:%u", &major, &minor) != 2) return std::nullopt;
    return makedev(major, minor);
}

std::vector<std::string> MountPointsOf(const MountsByDevice& mounts, const std::string& folder) {
    const std::optional<dev_t> device = DeviceNumber(folder);
    if (!device) return {};
    const auto found = mounts.find(*device);
    return found == mounts.end() ? std::vector<std::string>{} : found->second;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string Parent(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// The node of a device named `name` in sysfs: "cciss!c0d0" lives at /dev/cciss/c0d0.
std::string DevicePath(const std::string& devFolder, std::string name) {
    std::replace(name.begin(), name.end(), '!', '/');
    return devFolder + "/" + name;
}

// The name users know a device by: a device-mapper device's own ("/dev/mapper/clef"), else its node's.
std::string UserDevicePath(const std::string& devFolder, const std::string& folder) {
    const std::string mapped = Attribute(folder + "/dm/name");
    return mapped.empty() ? DevicePath(devFolder, BaseName(folder)) : devFolder + "/mapper/" + mapped;
}

// Vendor and model as one name, without the blanks devices pad them with.
std::string ModelOf(const std::string& folder) {
    std::istringstream words(Attribute(folder + "/device/vendor") + " " + Attribute(folder + "/device/model"));
    std::string name;
    for (std::string word; words >> word;) name += (name.empty() ? "" : " ") + word;
    return name;
}

// The device's serial number: its own, else (a USB stick or card reader) the USB
// device's, else its world-wide name; empty when it gives none.
std::string SerialOf(const std::string& folder) {
    for (const char* file : {"/device/serial", "/serial"}) {
        const std::string serial = Attribute(folder + file);
        if (!serial.empty()) return serial;
    }
    // The nearest USB device above it (the one with a vendor number): the stick itself, never its hub.
    std::string above = RealPath(folder + "/device");
    for (int level = 0; !above.empty() && level < 16; ++level, above = Parent(above)) {
        if (!Exists(above + "/idVendor")) continue;
        const std::string serial = Attribute(above + "/serial");
        if (!serial.empty()) return serial;
        break;
    }
    for (const char* file : {"/device/wwid", "/wwid"}) {
        const std::string serial = Attribute(folder + file);
        if (!serial.empty()) return serial;
    }
    return {};
}

// "/dev/sdb1 → /mnt/x" for every mount on the device in `folder`, its partitions
// and the devices stacked on them (holders), in that order.
void CollectMounts(const MountsByDevice& mounts, const std::string& folder, const std::string& devFolder, int depth,
                   std::vector<std::string>& out) {
    if (depth > 8) return;  // a loop in a broken tree
    for (const std::string& point : MountPointsOf(mounts, folder))
        out.push_back(UserDevicePath(devFolder, folder) + " → " + point);
    for (const std::string& holder : Entries(folder + "/holders")) {
        const std::string holderFolder = RealPath(folder + "/holders/" + holder);
        if (!holderFolder.empty()) CollectMounts(mounts, holderFolder, devFolder, depth + 1, out);
    }
    for (const std::string& part : Entries(folder)) {
        const std::string partFolder = folder + "/" + part;
        if (Exists(partFolder + "/partition")) CollectMounts(mounts, partFolder, devFolder, depth + 1, out);
    }
}

// True when `component` is `prefix` followed by a number ("usb2", "ata1", "virtio3"), or nothing but it.
bool NumberedAfter(std::string_view component, std::string_view prefix, bool alone = false) {
    if (component.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = component.substr(prefix.size());
    if (rest.empty()) return alone;
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A vendor given as a number ("0x1af4": a virtio disk's PCI vendor) names no one.
bool IsNumber(const std::string& text) {
    return text.rfind("0x", 0) == 0 || (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
               return c >= '0' && c <= '9';
           }));
}

}  // namespace

std::string BusOfSysfsPath(std::string_view devicePath) {
    std::vector<std::string_view> components;
    for (std::size_t start = 0; start <= devicePath.size();) {
        const std::size_t end = std::min(devicePath.find('/', start), devicePath.size());
        if (end > start) components.push_back(devicePath.substr(start, end - start));
        start = end + 1;
    }
    // /sys/devices/virtual/block/loop0
    if (components.size() >= 2 && components[components.size() - 2] == "block" &&
        NumberedAfter(components.back(), "loop"))
        return "loop";
    for (const std::string_view component : components) {
        if (NumberedAfter(component, "usb")) return "usb";          // the host controller's root hub
        if (component == "mmc_host" || NumberedAfter(component, "mmc")) return "mmc";
        if (NumberedAfter(component, "ata")) return "ata";          // a libata port
        if (NumberedAfter(component, "nvme", true) || component == "nvme-subsystem") return "nvme";
        if (NumberedAfter(component, "virtio")) return "virtio";  // virtio-blk, or virtio-scsi's disks
    }
    return {};
}

namespace {

// The bus of the block device `name` in `folder` (/sys/block/sdb, a link into
// /sys/devices); where the link says nothing, what its name says.
std::string TransportOf(const std::string& name, const std::string& folder) {
    const std::string real = RealPath(folder);
    std::string bus = BusOfSysfsPath(real.empty() ? folder : real);
    if (!bus.empty()) return bus;
    for (const auto& [prefix, named] : {std::pair{"loop", "loop"}, {"nvme", "nvme"}, {"mmcblk", "mmc"}})
        if (name.rfind(prefix, 0) == 0) return named;
    return {};
}

}  // namespace

std::vector<TDeviceInfo> ReadWholeDevices(const std::string& sysRoot, std::string_view mountInfo,
                                          const std::string& devFolder) {
    const MountsByDevice mounts = MountPointsByDevice(mountInfo);
    const auto mountsOf = [&mounts](const std::string& folder) { return MountPointsOf(mounts, folder); };
    std::vector<TDeviceInfo> devices;
    const std::string block = sysRoot + "/block";
    for (const std::string& name : Entries(block)) {
        const std::string folder = block + "/" + name;
        // Memory, not storage.
        if (name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0) continue;
        TDeviceInfo device;
        if (name.rfind("loop", 0) == 0) {
            device.backingFile = Attribute(folder + "/loop/backing_file");
            if (device.backingFile.empty()) continue;  // a loop device that shows nothing
        }
        device.path = DevicePath(devFolder, name);
        // An SD or MMC card gives its product name as "name"; a virtio disk gives neither name.
        device.model = Attribute(folder + "/device/model");
        if (device.model.empty()) device.model = Attribute(folder + "/device/name");
        device.vendor = Attribute(folder + "/device/vendor");
        if (IsNumber(device.vendor)) device.vendor.clear();
        device.serial = SerialOf(folder);
        device.size = Number(folder + "/size") * 512;  // sysfs counts sectors of 512 bytes, whatever the device's
        device.removable = Attribute(folder + "/removable") == "1";
        device.rotational = Attribute(folder + "/queue/rotational") == "1";
        device.readOnly = Attribute(folder + "/ro") == "1";
        device.transport = TransportOf(name, folder);
        device.mountPoints = mountsOf(folder);
        for (const std::string& part : Entries(folder)) {
            const std::string partFolder = folder + "/" + part;
            if (!Exists(partFolder + "/partition")) continue;
            device.partitions.push_back({DevicePath(devFolder, part), Number(partFolder + "/size") * 512, mountsOf(partFolder)});
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<TDeviceInfo> ListWholeDevices() {
    return ReadWholeDevices("/sys", posix::MountInfoText());
}

std::optional<TDeviceStanding> ReadDeviceStanding(const std::string& sysRoot, std::string_view mountInfo,
                                                  unsigned major, unsigned minor, const std::string& devFolder) {
    const std::string folder =
        RealPath(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    if (folder.empty()) return std::nullopt;
    TDeviceStanding standing;
    // A partition's folder lies in its whole device's; the device names itself there.
    const bool partition = Exists(folder + "/partition");
    const std::string whole = partition ? Parent(folder) : folder;
    if (partition) standing.wholeDevice = DevicePath(devFolder, BaseName(whole));
    standing.identity.size = Number(folder + "/size") * 512;  // sysfs counts sectors of 512 bytes
    standing.identity.model = ModelOf(whole);
    standing.identity.serial = SerialOf(whole);
    standing.identity.backingFile = Attribute(whole + "/loop/backing_file");
    // The image a loop device shows is known by its device and inode: one made again at the same path is another.
    struct stat backing {};
    if (!standing.identity.backingFile.empty() && ::stat(standing.identity.backingFile.c_str(), &backing) == 0) {
        standing.identity.fileDevice = static_cast<std::uint64_t>(backing.st_dev);
        standing.identity.fileInode = static_cast<std::uint64_t>(backing.st_ino);
    }
    CollectMounts(MountPointsByDevice(mountInfo), folder, devFolder, 0, standing.mounts);
    standing.backingFor = LoopDevicesBackedBy(sysRoot, DeviceAndPartitions(sysRoot, major, minor), devFolder);
    standing.writeProtected = Attribute(folder + "/ro") == "1";
    return standing;
}

std::vector<dev_t> DeviceAndPartitions(const std::string& sysRoot, unsigned major, unsigned minor) {
    const std::string folder =
        RealPath(sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    if (folder.empty()) return {};
    std::vector<dev_t> numbers = {makedev(major, minor)};
    for (const std::string& part : Entries(folder)) {
        const std::string partFolder = folder + "/" + part;
        if (!Exists(partFolder + "/partition")) continue;
        if (const std::optional<dev_t> number = DeviceNumber(partFolder)) numbers.push_back(*number);
    }
    return numbers;
}

std::vector<std::string> LoopDevicesBackedBy(const std::string& sysRoot, const std::vector<dev_t>& devices,
                                             const std::string& devFolder) {
    std::vector<std::string> found;
    for (const TLoopBacking& loop : LoopBackings(sysRoot)) {
        // The kernel names the backing device by the path it was opened by; its number says which it is.
        struct stat shown {};
        if (::stat(loop.backing.c_str(), &shown) == 0 && S_ISBLK(shown.st_mode) &&
            std::find(devices.begin(), devices.end(), shown.st_rdev) != devices.end())
            found.push_back(DevicePath(devFolder, loop.name));
    }
    return found;
}

std::vector<std::string> LoopDevicesShowing(const std::string& sysRoot, std::uint64_t device, std::uint64_t inode,
                                            const std::string& devFolder) {
    std::vector<std::string> found;
    for (const TLoopBacking& loop : LoopBackings(sysRoot)) {
        struct stat shown {};
        if (::stat(loop.backing.c_str(), &shown) == 0 && shown.st_dev == device && shown.st_ino == inode)
            found.push_back(DevicePath(devFolder, loop.name));
    }
    return found;
}

void ReadImageStanding(const std::string& sysRoot, std::string_view mountInfo, const std::string& imageFile,
                       TDeviceStanding& standing, const std::string& devFolder) {
    struct stat image {};
    const bool known = ::stat(imageFile.c_str(), &image) == 0;
    const std::string real = RealPath(imageFile);
    const MountsByDevice mounts = MountPointsByDevice(mountInfo);
    for (const TLoopBacking& loop : LoopBackings(sysRoot)) {
        const std::string& name = loop.name;
        const std::string& backing = loop.backing;
        const std::string folder = sysRoot + "/block/" + name;
        struct stat shown {};
        const bool same = (!real.empty() && backing == real) ||
                          (known && ::stat(backing.c_str(), &shown) == 0 && shown.st_dev == image.st_dev &&
                           shown.st_ino == image.st_ino);
        if (!same) continue;
        standing.loopDevices.push_back(DevicePath(devFolder, name));
        CollectMounts(mounts, folder, devFolder, 0, standing.mounts);
    }
}

}  // namespace platform
