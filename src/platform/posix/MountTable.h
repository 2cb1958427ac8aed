#pragma once
// The mounted file systems, as the kernel lists them for this process.
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform::posix {

struct MountEntry {
    dev_t device = 0;
    std::string mountPoint;
    std::string fsType;
};

// Empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();
// The entries of a mountinfo text, in its order; lines that are not entries are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The text of /proc/self/mountinfo; empty when it cannot be read.
std::string MountInfoText();

// True for a folder on a kernel pseudo file system (proc, sysfs, devtmpfs, ...),
// which holds no files of a disk and must not be walked.
bool IsOnPseudoFileSystem(int folderFd);
// The same for whatever `path` names (through links); false when it cannot be reached.
bool IsOnPseudoFileSystem(const std::string& path);

}  // namespace platform::posix
