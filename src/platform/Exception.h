#pragma once
// The program's one exception class for failed file and system operations.
// Its message is the exact text the user sees in an error line.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const char* Message() const noexcept { return what(); }
};

// A write refused because the file reached the largest size its file system
// allows (FAT32: 4 GiB less a byte), although the drive may have room left.
// Its text is the plain write error.
class FileTooLargeError : public Exception {
public:
    using Exception::Exception;
};

// A write refused because the drive, or the user's quota on it, is full: the
// end of a fill rather than a fault of the medium. Its text carries the reason.
class DriveFullError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace platform
