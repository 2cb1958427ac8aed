#pragma once
// What a file's status says it is, as TOpenedObject: a device by its number, an
// image file by its file system's device and its inode. Taken from stat() of a
// path and from fstat() of a handle, so that the two can be compared.
#include <sys/stat.h>

#include "platform/BlockDevice.h"

namespace platform::posix {

inline TOpenedObject ObjectOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return {false, static_cast<std::uint64_t>(st.st_rdev), 0};
}

}  // namespace platform::posix
