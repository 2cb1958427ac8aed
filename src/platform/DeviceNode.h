#pragma once
// Whether a path names a whole device's node plainly, as the device list gives
// it: the only kind of path that a process with an administrator's rights,
// started for the window, accepts. POSIX: an absolute path under /dev/ that is
// its own real path (no link, no "." or "..", no doubled "/") and a block
// device. Windows: \\.\PhysicalDriveN.
#include <string>

namespace platform {

bool IsPlainDeviceNode(const std::string& path);

// Whether `path` names a plain file (an image of a disk, not a device): asking it for a
// disk's health in any of a bridge's ways can only be refused, never answered.
bool IsPlainFile(const std::string& path);

}  // namespace platform
