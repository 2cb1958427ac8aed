/*
 * Mounts a tmpfs of limited size on a new folder at construction, then unmounts it and removes the
 * folder on destruction. A failed step leaves FMounted false and its reason in FWhy instead of
 * throwing. FOptions keeps the mount's options so that a later remount passes the same size and
 * mode.
 */
#include "support/TmpfsMount.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

TmpfsMount::TmpfsMount(std::int64_t sizeBytes, const std::string& extraOptions) {
    if (::geteuid() != 0) {
        FWhy = "mounting a tmpfs needs root";
        return;
    }
    std::string pattern = "/tmp/disktest-mnt-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        FWhy = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    FPath = buffer.data();
    FOptions = "size=" + std::to_string(sizeBytes) + ",mode=0755";
    if (!extraOptions.empty()) FOptions += "," + extraOptions;
    if (::mount("tmpfs", FPath.c_str(), "tmpfs", 0, FOptions.c_str()) != 0) {
        // The text is taken before rmdir, which may change errno.
        FWhy = std::string("mount: ") + std::strerror(errno);
        ::rmdir(FPath.c_str());
        return;
    }
    FMounted = true;
}

TmpfsMount::~TmpfsMount() {
    // A lazy unmount works even while a test still holds a file open there.
    if (FMounted) ::umount2(FPath.c_str(), MNT_DETACH);
    if (!FPath.empty()) ::rmdir(FPath.c_str());
}

bool TmpfsMount::SetReadOnly(bool readOnly) {
    if (!FMounted) return false;
    unsigned long flags = MS_REMOUNT;
    if (readOnly) flags |= MS_RDONLY;
    return ::mount("tmpfs", FPath.c_str(), "tmpfs", flags, FOptions.c_str()) == 0;
}

}  // namespace testsupport
