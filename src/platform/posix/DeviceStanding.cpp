#include "platform/DeviceStanding.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/DeviceErrors.h"
#include "platform/posix/MountTable.h"
#include "platform/posix/OpenedObject.h"
#include "platform/posix/SysBlockDevices.h"

namespace platform {

TDeviceStanding DescribeDevice(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) posix::RaiseDeviceOpenError(path, errno);
    TDeviceStanding standing;
    if (S_ISBLK(st.st_mode)) {
        auto found = ReadDeviceStanding("/sys", posix::MountInfoText(), major(st.st_rdev), minor(st.st_rdev));
        // A node left behind by a device that has gone.
        if (!found) posix::RaiseDeviceOpenError(path, ENXIO);
        standing = std::move(*found);
    } else if (S_ISREG(st.st_mode)) {
        standing.imageFile = true;
        standing.identity.size = st.st_size;
        standing.identity.fileDevice = static_cast<std::uint64_t>(st.st_dev);
        standing.identity.fileInode = static_cast<std::uint64_t>(st.st_ino);
        ReadImageStanding("/sys", posix::MountInfoText(), path, standing);
    } else {
        throw Exception(FormatText(texts::NotADevice, {path}));
    }
    standing.identity.path = ExpandFileName(path);
    standing.object = posix::ObjectOf(st);
    return standing;
}

}  // namespace platform
