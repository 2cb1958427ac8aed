#include "platform/posix/SysBlockDevices.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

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

// mountinfo escapes a space, a tab, a new line and a backslash as \ooo.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// "major:minor" -> mount points, in the order of the text.
std::map<std::string, std::vector<std::string>> MountPointsByDevice(std::string_view mountInfo) {
    std::map<std::string, std::vector<std::string>> points;
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        points[device].push_back(Unescaped(mountPoint));
    }
    return points;
}

// Where the device hangs on the machine, from the path its sysfs link resolves to.
std::string TransportOf(const std::string& name, const std::string& sysPath) {
    if (name.rfind("loop", 0) == 0) return "loop";
    if (name.rfind("nvme", 0) == 0) return "nvme";
    if (name.rfind("mmcblk", 0) == 0) return "mmc";
    char resolved[PATH_MAX];
    const std::string path = ::realpath(sysPath.c_str(), resolved) != nullptr ? std::string(resolved) : sysPath;
    for (const char* bus : {"/usb", "/nvme", "/mmc", "/ata"}) {
        if (path.find(bus) != std::string::npos) {
            return std::string(bus + 1);
        }
    }
    return {};
}

}  // namespace

std::vector<TDeviceInfo> ReadWholeDevices(const std::string& sysRoot, std::string_view mountInfo,
                                          const std::string& devFolder) {
    const auto mounts = MountPointsByDevice(mountInfo);
    const auto mountsOf = [&mounts](const std::string& folder) {
        const auto found = mounts.find(Attribute(folder + "/dev"));
        return found == mounts.end() ? std::vector<std::string>{} : found->second;
    };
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
        device.path = devFolder + "/" + name;
        device.model = Attribute(folder + "/device/model");
        device.vendor = Attribute(folder + "/device/vendor");
        device.serial = Attribute(folder + "/device/serial");
        if (device.serial.empty()) device.serial = Attribute(folder + "/serial");
        device.size = Number(folder + "/size") * 512;  // sysfs counts sectors of 512 bytes, whatever the device's
        device.removable = Attribute(folder + "/removable") == "1";
        device.rotational = Attribute(folder + "/queue/rotational") == "1";
        device.readOnly = Attribute(folder + "/ro") == "1";
        device.transport = TransportOf(name, folder);
        device.mountPoints = mountsOf(folder);
        for (const std::string& part : Entries(folder)) {
            const std::string partFolder = folder + "/" + part;
            if (!Exists(partFolder + "/partition")) continue;
            device.partitions.push_back({devFolder + "/" + part, Number(partFolder + "/size") * 512, mountsOf(partFolder)});
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<TDeviceInfo> ListWholeDevices() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return ReadWholeDevices("/sys", text.str());
}

}  // namespace platform
