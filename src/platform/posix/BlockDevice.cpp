#include "platform/BlockDevice.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/OpenForReading.h"

namespace platform {

namespace {

bool MeansGone(int errorNumber) { return errorNumber == ENODEV || errorNumber == ENXIO || errorNumber == ENOMEDIUM; }

[[noreturn]] void RaiseOpenError(const std::string& path, int errorNumber) {
    const std::string text = FormatText(texts::DeviceOpenError, {path, SystemErrorText(errorNumber)});
    if (errorNumber == EACCES || errorNumber == EPERM) throw AccessDeniedError(text);
    throw Exception(text);
}

[[noreturn]] void RaiseReadError(int errorNumber) {
    const std::string text = FormatText(texts::ReadErrorWithReason, {SystemErrorText(errorNumber)});
    if (MeansGone(errorNumber)) throw DeviceGoneError(text);
    throw Exception(text);
}

// Read only, always: the scan writes nothing, and a mounted device stays untouched.
int OpenReading(const std::string& path, int extraFlags) { return posix::OpenForReading(path, O_NOCTTY | extraFlags); }

}  // namespace

TBlockDevice::TBlockDevice(const std::string& path, TDeviceAccess access) : path_(path), access_(access) {
    // Looked at before it is opened: a FIFO would block, a character device may act on being opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) RaiseOpenError(path, errno);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) throw Exception(FormatText(texts::NotADevice, {path}));

    int fd = OpenReading(path, O_DIRECT);
    direct_ = fd >= 0;
    if (fd < 0 && errno == EINVAL) fd = OpenReading(path, 0);  // a file system without direct reads
    if (fd < 0) RaiseOpenError(path, errno);
    handle_ = fd;

    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (!S_ISBLK(opened.st_mode) && !S_ISREG(opened.st_mode))) {
        ::close(fd);
        throw Exception(FormatText(texts::NotADevice, {path}));
    }
    if (S_ISREG(opened.st_mode)) {
        imageFile_ = true;
        size_ = opened.st_size;
        logicalSector_ = 512;
        physicalSector_ = std::clamp<std::int64_t>(opened.st_blksize, 512, 4096);
        return;
    }
    std::uint64_t bytes = 0;
    int logical = 0;
    unsigned int physical = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        const int error = errno;
        ::close(fd);
        throw Exception(FormatText(texts::DeviceSizeError, {path, SystemErrorText(error)}));
    }
    size_ = static_cast<std::int64_t>(bytes);
    if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0) logicalSector_ = logical;
    if (::ioctl(fd, BLKPBSZGET, &physical) == 0 && physical > 0) physicalSector_ = physical;
    physicalSector_ = std::max(physicalSector_, logicalSector_);
}

TBlockDevice::~TBlockDevice() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void TBlockDevice::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    const int fd = static_cast<int>(handle_);
    if (!direct_) ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && direct_) {
            // A piece the direct path will not take (an image's last, short sector): read it through the cache.
            const int buffered = OpenReading(path_, 0);
            if (buffered < 0) RaiseReadError(errno);
            ::close(fd);
            handle_ = buffered;
            direct_ = false;
            ReadAt(bytes + done, count - done, offset + done);
            return;
        }
        if (n < 0) RaiseReadError(errno);
        if (n == 0) throw Exception(std::string(texts::ReadError));  // shorter than it was when opened
        done += n;
    }
}

}  // namespace platform
