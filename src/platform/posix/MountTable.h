#pragma once
// The mounted file systems, as the kernel lists them for this process.
#include <string>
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

// True for a folder on a kernel pseudo file system (proc, sysfs, devtmpfs, ...),
// which holds no files of a disk and must not be walked.
bool IsOnPseudoFileSystem(int folderFd);
// The same for whatever `path` names (through links); false when it cannot be reached.
bool IsOnPseudoFileSystem(const std::string& path);

}  // namespace platform::posix
