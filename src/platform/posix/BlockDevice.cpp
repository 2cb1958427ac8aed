#include "platform/BlockDevice.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/DeviceErrors.h"
#include "platform/posix/OpenedObject.h"
#include "platform/posix/OpenForReading.h"
#include "platform/posix/SysBlockDevices.h"

namespace platform {

namespace {

using posix::MeansGone;
using posix::ObjectOf;
using posix::RaiseDeviceOpenError;

[[noreturn]] void RaiseReadError(int errorNumber) {
    const std::string text = FormatText(texts::ReadErrorWithReason, {SystemErrorText(errorNumber)});
    if (MeansGone(errorNumber)) throw DeviceGoneError(text);
    throw Exception(text);
}

[[noreturn]] void RaiseWriteError(int errorNumber) {
    const std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(errorNumber)});
    if (MeansGone(errorNumber)) throw DeviceGoneError(text);
    throw Exception(text);
}

// A device pulled out keeps its node open with no size left: reads find its end,
// writes find no room (ENOSPC). Smaller than when it was opened means gone.
bool HasShrunk(int fd, std::int64_t openedSize) {
    std::uint64_t bytes = 0;
    return ::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || static_cast<std::int64_t>(bytes) < openedSize;
}

// Read only, always: the scan writes nothing, and a mounted device stays untouched.
int OpenReading(const std::string& path, int extraFlags) { return posix::OpenForReading(path, O_NOCTTY | extraFlags); }

// Read and write. O_EXCL on a block device claims it as a mount does: refused (EBUSY) while a
// file system is mounted on it or on one of its partitions, or another program holds it so.
int OpenWriting(const std::string& path, bool blockDevice, int extraFlags) {
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | (blockDevice ? O_EXCL : 0) | extraFlags);
}

// The same descriptor, through the system's cache from now on: a new one would lose
// the exclusive claim or the lock that this one holds.
bool StopDirect(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}


// An image file held for writing: nobody else may hold it so (a lock that the
// system drops with the descriptor, whatever ends the program), and no loop
// device may show it, since whatever uses that device writes to the image too.
void HoldImage(int fd, const std::string& path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) throw DeviceBusyError(FormatText(texts::ImageBusy, {path}));
        RaiseDeviceOpenError(path, errno);
    }
    TDeviceStanding standing;
    ReadImageStanding("/sys", "", path, standing);
    if (!standing.loopDevices.empty()) {
        std::string devices;
        for (const std::string& device : standing.loopDevices) devices += (devices.empty() ? "" : ", ") + device;
        throw DeviceBusyError(FormatText(texts::ImageAttached, {path, devices}));
    }
}

}  // namespace

TBlockDevice::TBlockDevice(const std::string& path, TDeviceAccess access) : FPath(path), FAccess(access) {
    // Looked at before it is opened: a FIFO would block, a character device may act on being opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) RaiseDeviceOpenError(path, errno);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) throw Exception(FormatText(texts::NotADevice, {path}));
    if (access == TDeviceAccess::SharedWrite && !S_ISREG(st.st_mode)) throw Exception(FormatText(texts::NotAnOwnFile, {path}));

    // O_NONBLOCK: should a FIFO take the path's place meanwhile, the open returns instead of
    // waiting for a writer, and the handle's check below refuses it. Devices and files ignore it.
    int fd = -1;
    if (access == TDeviceAccess::Read) {
        fd = OpenReading(path, O_DIRECT | O_NONBLOCK);
        FDirect = fd >= 0;
        if (fd < 0 && errno == EINVAL) fd = OpenReading(path, O_NONBLOCK);  // a file system without direct reads
    } else {
        const bool blockDevice = S_ISBLK(st.st_mode);  // never with SharedWrite, refused above
        fd = OpenWriting(path, blockDevice, O_DIRECT | O_NONBLOCK);
        FDirect = fd >= 0;
        if (fd < 0 && errno == EINVAL) fd = OpenWriting(path, blockDevice, O_NONBLOCK);  // a file system without direct I/O
        if (fd < 0 && errno == EBUSY) throw DeviceBusyError(FormatText(texts::DeviceBusy, {path}));
    }
    if (fd < 0) RaiseDeviceOpenError(path, errno);
    posix::Descriptor guard(fd);

    // The handle, not the path, says what was opened: it must be what was looked at (for
    // SharedWrite, then, a plain file too).
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (!S_ISBLK(opened.st_mode) && !S_ISREG(opened.st_mode)) ||
        (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT))
        throw Exception(FormatText(texts::DeviceChanged, {path}));
    FObject = ObjectOf(opened);
    if (!(FObject == ObjectOf(st))) throw Exception(FormatText(texts::DeviceChanged, {path}));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) RaiseDeviceOpenError(path, errno);
    if (S_ISREG(opened.st_mode)) {
        if (access == TDeviceAccess::ExclusiveWrite) HoldImage(fd, path);
        FImageFile = true;
        FSize = opened.st_size;
        FLogicalSector = 512;
        FPhysicalSector = std::clamp<std::int64_t>(opened.st_blksize, 512, 4096);
        FHandle = guard.Release();
        return;
    }
    std::uint64_t bytes = 0;
    int logical = 0;
    unsigned int physical = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        throw Exception(FormatText(texts::DeviceSizeError, {path, SystemErrorText(errno)}));
    FSize = static_cast<std::int64_t>(bytes);
    if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0) FLogicalSector = logical;
    if (::ioctl(fd, BLKPBSZGET, &physical) == 0 && physical > 0) FPhysicalSector = physical;
    FPhysicalSector = std::max(FPhysicalSector, FLogicalSector);
    FHandle = guard.Release();
}

TBlockDevice::~TBlockDevice() {
    if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

void TBlockDevice::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    const int fd = static_cast<int>(FHandle);
    if (!FDirect) ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && FDirect) {
            // A piece the direct path will not take (an image's last, short sector): the same
            // handle reads it through the cache, never a new one opened by the path.
            if (!StopDirect(fd)) RaiseReadError(errno);
            FDirect = false;
            ReadAt(bytes + done, count - done, offset + done);
            return;
        }
        if (n < 0) RaiseReadError(errno);
        if (n == 0) {  // shorter than it was when opened
            if (!FImageFile && HasShrunk(fd, FSize)) RaiseReadError(ENODEV);
            throw Exception(std::string(texts::ReadError));
        }
        done += n;
    }
}

void TBlockDevice::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset) {
    // Not even tried on a device opened for reading: the scan writes nothing, whoever asks.
    if (FAccess == TDeviceAccess::Read) throw Exception(FormatText(texts::DeviceReadOnly, {FPath}));
    const int fd = static_cast<int>(FHandle);
    // An image never grows: past its end it is as full as a device is past its own.
    if (FImageFile && (offset < 0 || count > FSize - offset)) RaiseWriteError(ENOSPC);
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && FDirect) {
            // A piece the direct path will not take (an image's last, short sector).
            if (!StopDirect(fd)) RaiseWriteError(errno);
            FDirect = false;
            continue;
        }
        if (n < 0) {
            const int error = errno;
            if (error == ENOSPC && !FImageFile && HasShrunk(fd, FSize)) RaiseWriteError(ENODEV);
            RaiseWriteError(error);
        }
        if (n == 0) throw Exception(std::string(texts::WriteError));  // nothing taken: asking again would not end
        done += n;
    }
    if (!FDirect) {
        // Through the cache: written out now and dropped from it, so that it reaches the
        // medium and the next read of these bytes reads them there.
        const auto from = static_cast<off_t>(offset);
        const auto length = static_cast<off_t>(count);
        if (::sync_file_range(fd, from, length,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            RaiseWriteError(errno);
        ::posix_fadvise(fd, from, length, POSIX_FADV_DONTNEED);
    }
}

void TBlockDevice::Flush() {
    if (FAccess == TDeviceAccess::Read) return;  // nothing was written
    // On a device, the kernel also has the drive write out its own cache.
    while (::fdatasync(static_cast<int>(FHandle)) != 0) {
        if (errno != EINTR) RaiseWriteError(errno);
    }
}

}  // namespace platform
