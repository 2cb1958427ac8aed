#include "platform/FileStream.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/OpenForReading.h"

namespace platform {

namespace {

// The kernel's default read-ahead of a file (128 KiB).
constexpr off_t FirstReadAheadWindow = 128 * 1024;

// Bytes a fill writes between two hand-overs to the medium: large enough that
// the calls cost nothing next to the writes, small enough that waiting for
// two of them takes a slow stick well under a second.
constexpr std::int64_t WriteBehindChunk = 8 * 1024 * 1024;

// The write error with the system's reason, of the class the reason calls for.
[[noreturn]] void RaiseWriteError(int errorNumber) {
    std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(errorNumber)});
    if (errorNumber == EFBIG) throw FileTooLargeError(std::move(text));
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) throw DriveFullError(std::move(text));
    throw Exception(std::move(text));
}

[[noreturn]] void RaiseOpenError(std::string_view text, const std::string& fileName, int errorNumber) {
    throw Exception(FormatText(text, {ExpandFileName(fileName), SystemErrorText(errorNumber)}));
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint32_t mode) : FFileName(fileName) {
    const int noFollow = (mode & fmNoFollow) != 0 ? O_NOFOLLOW : 0;
    const std::uint32_t openMode = mode & 0xFFFFU;
    if (openMode == fmCreate) {
        const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) RaiseOpenError(texts::FileCreateError, fileName, errno);
        FHandle = fd;
        return;
    }
    // Opened without blocking, so that a FIFO met by chance can never hang the program.
    const int fd = posix::OpenForReading(fileName, O_NONBLOCK | noFollow);
    if (fd < 0) RaiseOpenError(texts::FileOpenError, fileName, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        RaiseOpenError(texts::FileOpenError, fileName, error);
    }
    // Reads of a regular file never wait on O_NONBLOCK; anything else reads as usual.
    if (!S_ISREG(info.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Drop what the cache holds of the file, so the reads below reach the
    // medium. Only advice that can matter: an empty file has nothing cached,
    // and a file within the kernel's first read-ahead window is read in one
    // request whatever the hint.
    const bool regular = S_ISREG(info.st_mode);
    // DONTNEED leaves dirty pages and pages under writeback in memory: a file
    // written a moment ago first goes to the medium. Cheap on a clean file (no
    // journal commit, no device flush, unlike fdatasync); its failure only
    // leaves some pages cached, so it is not an error of the file.
    if (regular && info.st_size > 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    if (!regular || info.st_size > 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (!regular || info.st_size > FirstReadAheadWindow) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FOpenedSize = info.st_size;
    FHandle = fd;
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(static_cast<int>(FHandle), bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(std::string(texts::ReadError));
        }
        if (n == 0) break;
        done += n;
    }
    FPosition += done;
    return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Exception(std::string(texts::ReadError));
}

void TFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    int error = 0;
    while (done < count) {
        const ssize_t n = ::write(static_cast<int>(FHandle), bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        done += n;
    }
    FPosition += done;
    if (done == count) return;
    // A short write without an error number: the system had no room for more.
    if (error == 0) error = ENOSPC;
    RaiseWriteError(error);
}

void TFileStream::WriteBehind() {
    const int fd = static_cast<int>(FHandle);
    if (FPosition - FWrittenOutTo < WriteBehindChunk) return;
    // The bytes of the call before: on the medium once this returns; their
    // pages are then clean and leave the cache, which a fill would only crowd.
    if (FWrittenOutTo > FWaitedTo) {
        const off_t length = static_cast<off_t>(FWrittenOutTo - FWaitedTo);
        if (::sync_file_range(fd, static_cast<off_t>(FWaitedTo), length,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
            errno != ESPIPE && errno != EINVAL)
            RaiseWriteError(errno);
        ::posix_fadvise(fd, static_cast<off_t>(FWaitedTo), length, POSIX_FADV_DONTNEED);
        FWaitedTo = FWrittenOutTo;
    }
    // The bytes since: on their way, without waiting.
    ::sync_file_range(fd, static_cast<off_t>(FWrittenOutTo), static_cast<off_t>(FPosition - FWrittenOutTo),
                      SYNC_FILE_RANGE_WRITE);
    FWrittenOutTo = FPosition;
}

void TFileStream::SetSize(std::int64_t size) {
    const int fd = static_cast<int>(FHandle);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0)
        RaiseWriteError(errno);
    FPosition = size;
    FWrittenOutTo = std::min(FWrittenOutTo, size);
    FWaitedTo = std::min(FWaitedTo, size);
}

std::int64_t TFileStream::OnMediumTo() const { return FWaitedTo; }

std::int64_t TFileStream::Size() const {
    struct stat info {};
    if (::fstat(static_cast<int>(FHandle), &info) != 0) return -1;
    return info.st_size;
}

void TFileStream::FlushToMedium() {
    const int fd = static_cast<int>(FHandle);
    if (::fdatasync(fd) != 0) RaiseWriteError(errno);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace platform
