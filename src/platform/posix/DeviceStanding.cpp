#include "platform/DeviceStanding.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/DeviceErrors.h"
#include "platform/posix/MountTable.h"
#include "platform/posix/OpenedObject.h"
#include "platform/posix/ProcessScan.h"
#include "platform/posix/SysBlockDevices.h"

namespace platform {

namespace {

// The device's own word, which sysfs may not show on older kernels (blockdev --setro).
// Opened for reading only, for the question; a device that cannot be opened is left to
// the probe's open, which says why.
bool AsksWriteProtected(const std::string& path, dev_t number) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat opened {};
    int readOnly = 0;
    const bool asked = ::fstat(fd, &opened) == 0 && S_ISBLK(opened.st_mode) && opened.st_rdev == number &&
                       ::ioctl(fd, BLKROGET, &readOnly) == 0;
    ::close(fd);
    return asked && readOnly != 0;
}

}  // namespace

TDeviceStanding DescribeDevice(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) posix::RaiseDeviceOpenError(path, errno);
    TDeviceStanding standing;
    posix::WatchedObject watched;
    if (S_ISBLK(st.st_mode)) {
        auto found = ReadDeviceStanding("/sys", posix::MountInfoText(), major(st.st_rdev), minor(st.st_rdev));
        // A node left behind by a device that has gone.
        if (!found) posix::RaiseDeviceOpenError(path, ENXIO);
        standing = std::move(*found);
        standing.writeProtected = standing.writeProtected || AsksWriteProtected(path, st.st_rdev);
        watched.devices = DeviceAndPartitions("/sys", major(st.st_rdev), minor(st.st_rdev));
    } else if (S_ISREG(st.st_mode)) {
        standing.imageFile = true;
        standing.identity.size = st.st_size;
        standing.identity.fileDevice = static_cast<std::uint64_t>(st.st_dev);
        standing.identity.fileInode = static_cast<std::uint64_t>(st.st_ino);
        ReadImageStanding("/sys", posix::MountInfoText(), path, standing);
        watched.imageFile = true;
        watched.fileDevice = st.st_dev;
        watched.fileInode = st.st_ino;
    } else {
        throw Exception(FormatText(texts::NotADevice, {path}));
    }
    // This process opens it itself, once these are known.
    standing.swaps = posix::SwapAreasOn(posix::SwapsText(), watched);
    // losetup opens every loop device it looks at for writing, and udev's probes open a device
    // that was just attached or written: only a writer still there after a second holds it.
    standing.writers = posix::ProcessesWriting("/proc", watched, ::getpid());
    for (int look = 0; look < 20 && !standing.writers.empty(); ++look) {
        ::usleep(50'000);
        standing.writers = posix::ProcessesWriting("/proc", watched, ::getpid());
    }
    // A device by its own node's name, whatever link named it (/dev/disk/by-id/...): one journal for one device.
    standing.identity.path = ExpandFileName(path);
    if (S_ISBLK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            standing.identity.path = real;
            std::free(real);
        }
    }
    standing.object = posix::ObjectOf(st);
    return standing;
}

}  // namespace platform
