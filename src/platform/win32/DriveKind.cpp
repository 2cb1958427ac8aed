#include "platform/DriveKind.h"

namespace platform {

// Not asked of Windows: every drive gets the depth of a solid-state drive.
bool IsOnRotatingDisk(const std::string&) { return false; }

}  // namespace platform
