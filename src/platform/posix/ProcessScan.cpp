/*
 * Finds who uses a disk or an image by walking a proc tree. For each numbered folder the
 * descriptors are filtered by the open mode in their fdinfo file, and those left by the status of
 * what their link leads to. The paths of a swap table go through the same WatchedObject::Matches,
 * so both searches agree on what counts as the watched object. Whatever cannot be read or has
 * vanished counts as no match and raises no error.
 */
#include "platform/posix/ProcessScan.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace platform::posix {

namespace {

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the descriptor that /proc's fdinfo file describes may write.
bool OpenForWriting(const std::string& fdInfo) {
    std::ifstream in(fdInfo);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("flags:", 0) != 0) continue;
        // The kernel prints the flags in octal, and strtol skips the tab after the colon:
        // "0100002" gives an access mode of 2, O_RDWR.
        const long flags = std::strtol(line.c_str() + 6, nullptr, 8);
        // The access mode is a small number, not a set of bits: O_RDONLY is 0, so the masked value
        // has to be compared.
        return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
    }
    return false;  // closed meanwhile
}

// What the descriptor's link leads to. Attributes as the system already knows them:
// a file on a network or FUSE file system whose server hangs must not hang the look.
bool Leads(const std::string& link, const WatchedObject& watched) {
    struct statx st {};
    // Follows the link, so the status is that of the open object and not of the link in /proc.
    if (::statx(AT_FDCWD, link.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &st) != 0) return false;
    return watched.Matches(st.stx_mode, makedev(st.stx_dev_major, st.stx_dev_minor),
                           makedev(st.stx_rdev_major, st.stx_rdev_minor), st.stx_ino);
}

bool IsNumber(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;  // gone, or not ours to look at
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// "\040" and the like: the kernel's escapes of blanks and backslashes in a path.
std::string Unescaped(const std::string& text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. The first digit
        // stops at 3, which keeps the value within a byte: \377 is 255.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            // For "\040": 0 * 64 + 4 * 8 + 0 = 32, a blank.
            path += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

}  // namespace

bool WatchedObject::Matches(mode_t mode, dev_t device, dev_t rdev, ino_t inode) const {
    // A block device is told by st_rdev, because the st_dev of its node is only the file system
    // that holds the node.
    if (imageFile) return S_ISREG(mode) && device == fileDevice && inode == fileInode;
    return S_ISBLK(mode) && std::find(devices.begin(), devices.end(), rdev) != devices.end();
}

std::vector<TDeviceHolder> ProcessesWriting(const std::string& procRoot, const WatchedObject& watched, pid_t self) {
    std::vector<TDeviceHolder> holders;
    for (const std::string& name : Entries(procRoot)) {
        // Names such as "self" are not numbers, so this process does not come back under an alias.
        if (!IsNumber(name) || std::strtoll(name.c_str(), nullptr, 10) == self) continue;
        const std::string process = procRoot + "/" + name;
        for (const std::string& fd : Entries(process + "/fd")) {
            if (!OpenForWriting(process + "/fdinfo/" + fd) || !Leads(process + "/fd/" + fd, watched)) continue;
            holders.push_back({std::strtoll(name.c_str(), nullptr, 10), FirstLine(process + "/comm")});
            // One matching descriptor is enough: a process is listed once, however many it has.
            break;
        }
    }
    // readdir() promises no order. Comparing numbers puts 99 before 100, which comparing names
    // would not.
    std::sort(holders.begin(), holders.end(),
              [](const TDeviceHolder& a, const TDeviceHolder& b) { return a.process < b.process; });
    return holders;
}

std::vector<std::string> SwapAreasOn(std::string_view swaps, const WatchedObject& watched) {
    std::vector<std::string> areas;
    std::istringstream lines{std::string(swaps)};
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        // Blanks inside a path are escaped in this table, so the first word is the whole path.
        if (!(fields >> name)) continue;
        const std::string path = Unescaped(name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && watched.Matches(st.st_mode, st.st_dev, st.st_rdev, st.st_ino))
            areas.push_back(path);
    }
    return areas;
}

std::string SwapsText() {
    std::ifstream in("/proc/swaps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace platform::posix
