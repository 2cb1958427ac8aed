#include "platform/DriveKind.h"

#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// "1" or "0" from a queue's rotational flag; empty where there is none.
std::string FlagAt(const std::string& file) {
    std::ifstream in(file);
    std::string flag;
    in >> flag;
    return flag;
}

}  // namespace

bool IsOnRotatingDisk(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    // The block device of the file system; a partition has no queue of its
    // own: its disk's is the folder above.
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    std::string flag = FlagAt(device + "/queue/rotational");
    if (flag.empty()) flag = FlagAt(device + "/../queue/rotational");
    return flag == "1";
}

}  // namespace platform
