#include "platform/MediumReader.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/OpenForReading.h"

namespace platform {

namespace {

[[noreturn]] void RaiseReadError(int errorNumber) {
    throw Exception(FormatText(texts::ReadErrorWithReason, {SystemErrorText(errorNumber)}));
}

}  // namespace

TMediumReader::TMediumReader(const std::string& fileName) : FFileName(fileName) {
    int fd = posix::OpenForReading(fileName, O_NOFOLLOW | O_DIRECT);
    FDirect = fd >= 0;
    // A file system without direct reads (tmpfs, some FUSE ones) refuses the flag.
    if (fd < 0 && errno == EINVAL) fd = posix::OpenForReading(fileName, O_NOFOLLOW);
    if (fd < 0) throw Exception(FormatText(texts::FileOpenError, {ExpandFileName(fileName), SystemErrorText(errno)}));
    FHandle = fd;
}

TMediumReader::~TMediumReader() {
    if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

void TMediumReader::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    const int fd = static_cast<int>(FHandle);
    if (!FDirect) {
        // The piece goes to the medium if it has not yet, then leaves the cache,
        // so that the read below is served by the medium.
        ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
    }
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && FDirect) {
            // Opened direct, but the file system refuses direct reads after all.
            FDirect = false;
            ReadAt(bytes + done, count - done, offset + done);
            return;
        }
        if (n < 0) RaiseReadError(errno);
        if (n == 0) throw Exception(std::string(texts::ReadError));  // the file is shorter than what was written
        done += n;
    }
}

}  // namespace platform
