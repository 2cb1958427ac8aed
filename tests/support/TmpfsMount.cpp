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
        why_ = "mounting a tmpfs needs root";
        return;
    }
    std::string pattern = "/tmp/disktest-mnt-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        why_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    path_ = buffer.data();
    options_ = "size=" + std::to_string(sizeBytes) + ",mode=0755";
    if (!extraOptions.empty()) options_ += "," + extraOptions;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options_.c_str()) != 0) {
        why_ = std::string("mount: ") + std::strerror(errno);
        ::rmdir(path_.c_str());
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
}

bool TmpfsMount::SetReadOnly(bool readOnly) {
    if (!mounted_) return false;
    unsigned long flags = MS_REMOUNT;
    if (readOnly) flags |= MS_RDONLY;
    return ::mount("tmpfs", path_.c_str(), "tmpfs", flags, options_.c_str()) == 0;
}

}  // namespace testsupport
