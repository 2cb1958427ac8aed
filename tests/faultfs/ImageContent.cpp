#include "faultfs/ImageContent.h"

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

bool FillImage(const std::string& image, std::int64_t size, unsigned seed) {
    constexpr std::int64_t MiB = 1024 * 1024;
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes(static_cast<std::size_t>(MiB), '\0');
    bool written = true;
    for (std::int64_t at = 0; at < size && written; at += MiB) {
        const auto length = static_cast<std::size_t>(std::min(MiB, size - at));
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>((at / MiB * 31 + i * 7 + i / 509 + seed) % 251);
        written = ::pwrite(fd, bytes.data(), length, at) == static_cast<ssize_t>(length);
    }
    return ::close(fd) == 0 && written;
}

std::size_t ImageHash(const std::string& image, std::int64_t size) {
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t hash = 0;
    std::string sector(4096, '\0');
    for (std::int64_t at = 0; at < size; at += 4096) {
        const ssize_t got = ::pread(fd, sector.data(), sector.size(), at);
        hash = hash * 1000003 ^ (got == static_cast<ssize_t>(sector.size()) ? std::hash<std::string>{}(sector) : at);
    }
    ::close(fd);
    return hash;
}

}  // namespace testsupport
