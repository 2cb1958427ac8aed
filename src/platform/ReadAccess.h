#pragma once
// Whether the user may open a device or an image file for reading, asked
// before anything else is done with it: the window decides from it whether
// the scan needs the rights of an administrator.
#include <string>

namespace platform {

enum class TReadAccess {
    Readable,      // it opens for reading
    AccessDenied,  // it exists, and the system refuses it for lack of rights
    Other,         // missing, or refused for another reason: the scan itself says why
};

// Opens `path` read-only and closes it at once; nothing is read.
TReadAccess CheckReadAccess(const std::string& path);

}  // namespace platform
