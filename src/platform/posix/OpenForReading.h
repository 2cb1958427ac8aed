#pragma once
// Opens a file read-only without touching its access time where the system
// allows it: O_NOATIME is refused (EPERM) on files the caller does not own,
// which are then opened without it. `flags` are added to O_RDONLY | O_CLOEXEC;
// the descriptor, or -1 with errno.
#include <cerrno>
#include <string>

#include <fcntl.h>

namespace platform::posix {

inline int OpenForReading(const std::string& fileName, int flags) {
    flags |= O_RDONLY | O_CLOEXEC;
    int fd = ::open(fileName.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(fileName.c_str(), flags);
    return fd;
}

}  // namespace platform::posix
