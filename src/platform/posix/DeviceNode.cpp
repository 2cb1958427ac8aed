/*
 * Asks the file system what kind of object a path names.
 */
#include "platform/DeviceNode.h"

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace platform {

bool IsPlainDeviceNode(const std::string& path) {
    if (path.rfind("/dev/", 0) != 0) return false;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    // A link, ".." or doubled slash makes the resolved path differ: refused.
    if (real == nullptr || path != real.get()) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    // Follows links, so a link to a regular file passes.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
