#pragma once
// Whether a path names a whole device's node plainly, as the device list gives
// it: the only kind of path that a process with an administrator's rights,
// started for the window, accepts. POSIX: an absolute path under /dev/ that is
// its own real path (no link, no "." or "..", no doubled "/") and a block
// device. Windows: \\.\PhysicalDriveN.
#include <string>

namespace platform {

bool IsPlainDeviceNode(const std::string& path);

}  // namespace platform
