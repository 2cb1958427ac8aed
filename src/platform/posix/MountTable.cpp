/*
 * Reads the kernel's mount list and tells whether a folder or path lies on a file system that the
 * kernel makes up. The test starts from the magic number that statfs reports, which settles most
 * cases without the mount table. Only a tmpfs number needs more: the device number from stat is
 * then looked up in the freshly read table, to tell devtmpfs from an ordinary tmpfs.
 */
#include "platform/posix/MountTable.h"

#include <array>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform::posix {

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. "\040" becomes 0*64 + 4*8 + 0 = 32, a blank.
        // A first digit above 3 would not fit in a byte, so such text is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// File systems whose folders the kernel makes up: nothing on them lives on a disk.
constexpr std::array<std::uint64_t, 16> kPseudoMagics = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC, DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC, TRACEFS_MAGIC, SECURITYFS_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC,
    0x62656570 /* configfs */, BINFMTFS_MAGIC, SELINUX_MAGIC, EFIVARFS_MAGIC,
    0x19800202 /* mqueue */, NSFS_MAGIC};

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> table;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - fstype source super
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint)) continue;
        std::string word;
        // The number of optional fields varies, so words are skipped up to the lone "-"; the type
        // is the word after it.
        while (fields >> word && word != "-") {
        }
        std::string fsType;
        fields >> fsType;
        unsigned major = 0, minor = 0;
        // "8:1" becomes makedev(8, 1), the form in which stat gives st_dev, so that the two can be
        // compared directly.
        if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) continue;
        table.push_back({makedev(major, minor), Unescape(mountPoint), fsType});
    }
    return table;
}

std::string MountInfoText() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<MountEntry> ReadMountTable() { return ParseMountInfo(MountInfoText()); }

namespace {

bool HasPseudoMagic(std::uint64_t fsType) {
    // f_type may be a signed type: a 32-bit magic with its top bit set, such as 0x80000001, would
    // widen to 0xFFFFFFFF80000001 and match nothing. Cutting back to 32 bits undoes that.
    const auto magic = static_cast<std::uint64_t>(static_cast<std::uint32_t>(fsType));
    for (std::uint64_t pseudo : kPseudoMagics)
        if (magic == pseudo) return true;
    return false;
}

bool IsTmpfsMagic(std::uint64_t fsType) { return static_cast<std::uint32_t>(fsType) == TMPFS_MAGIC; }

// devtmpfs reports itself as tmpfs; only the mount table tells them apart.
bool IsDevtmpfs(dev_t device) {
    // The first entry with this device decides, since further mounts of the same device show the
    // same file system. An unreadable table gives no entries, and so false.
    for (const MountEntry& entry : ReadMountTable())
        if (entry.device == device) return entry.fsType == "devtmpfs";
    return false;
}

}  // namespace

// Asks about the open folder itself, so a rename or a new mount over its path cannot change the
// answer. A failed query counts as false.
bool IsOnPseudoFileSystem(int folderFd) {
    struct statfs fsInfo {};
    if (::fstatfs(folderFd, &fsInfo) != 0) return false;
    const auto fsType = static_cast<std::uint64_t>(fsInfo.f_type);
    if (HasPseudoMagic(fsType)) return true;
    if (!IsTmpfsMagic(fsType)) return false;
    struct stat folderStat {};
    return ::fstat(folderFd, &folderStat) == 0 && IsDevtmpfs(folderStat.st_dev);
}

// For "/dev/sda" this looks at the file system holding the node, not at the disk's own contents.
bool IsOnPseudoFileSystem(const std::string& path) {
    struct statfs fsInfo {};
    if (::statfs(path.c_str(), &fsInfo) != 0) return false;
    const auto fsType = static_cast<std::uint64_t>(fsInfo.f_type);
    if (HasPseudoMagic(fsType)) return true;
    if (!IsTmpfsMagic(fsType)) return false;
    // A device node's own st_dev is the file system that holds it (st_rdev is the device).
    struct stat pathStat {};
    return ::stat(path.c_str(), &pathStat) == 0 && IsDevtmpfs(pathStat.st_dev);
}

}  // namespace platform::posix
