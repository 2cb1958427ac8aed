/*
 * Sets aside room for a file that already exists, so that a lack of space shows before the writing
 * starts. Where the file system cannot reserve, only the file's size is set.
 */
#include "platform/FileReservation.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/Descriptor.h"

namespace platform {

namespace {

[[noreturn]] void RaiseReserveError(const std::string& path, std::int64_t bytes, int errorNumber) {
    std::string text = FormatText(texts::ReserveError, {std::to_string(bytes), path, SystemErrorText(errorNumber)});
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) throw DriveFullError(text);
    throw Exception(text);
}

}  // namespace

void ReserveFileSpace(const std::string& path, std::int64_t bytes) {
    const posix::Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (file.Get() < 0) RaiseReserveError(path, bytes, errno);
    // posix_fallocate returns its error number and does not set errno, unlike the ftruncate below,
    // whose errno has to be fetched.
    int error = ::posix_fallocate(file.Get(), 0, static_cast<off_t>(bytes));
    // A file system that cannot reserve ahead (some FUSE ones): the size alone, the writes find the room.
    if (error == EOPNOTSUPP || error == EINVAL) error = ::ftruncate(file.Get(), static_cast<off_t>(bytes)) == 0 ? 0 : errno;
    // A full drive or quota leaves as DriveFullError, other failures as a plain Exception.
    if (error != 0) RaiseReserveError(path, bytes, error);
}

}  // namespace platform
