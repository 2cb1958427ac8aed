#include "platform/ReadAccess.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

TReadAccess CheckReadAccess(const std::string& path) {
    // A FIFO would block and a character device may act on being opened: only what the scan would open is.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == EACCES ? TReadAccess::AccessDenied : TReadAccess::Other;
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) return TReadAccess::Other;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return TReadAccess::Readable;
    }
    return errno == EACCES || errno == EPERM ? TReadAccess::AccessDenied : TReadAccess::Other;
}

}  // namespace platform
