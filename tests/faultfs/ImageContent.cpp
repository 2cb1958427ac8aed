#include "faultfs/ImageContent.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/AlignedBuffer.h"
#include "utils/Mix64.h"

namespace testsupport {

// A pseudo-random pattern made once, and each MiB a different window of it:
// the window starts at a byte shift that an odd multiplier makes distinct for
// every MiB of the first 4 GiB, so that no sector there holds what another
// holds, and filling costs a copy per MiB (a byte loop over a whole image is
// what made the sanitizer builds of these tests slow).
bool FillImage(const std::string& image, std::int64_t size, unsigned seed) {
    constexpr std::int64_t MiB = 1024 * 1024;
    constexpr std::int64_t Shifts = 4096;
    std::vector<std::uint64_t> pattern(static_cast<std::size_t>((MiB + Shifts) / 8));
    std::uint64_t state = utils::GoldenStep * (seed + 1);
    for (std::uint64_t& word : pattern) word = utils::Mix64(state += utils::GoldenStep);
    const auto* bytes = reinterpret_cast<const char*>(pattern.data());
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = true;
    for (std::int64_t at = 0; at < size && written; at += MiB) {
        const auto length = static_cast<std::size_t>(std::min(MiB, size - at));
        const std::int64_t shift = (at / MiB * 2053 + seed) % Shifts;
        written = ::pwrite(fd, bytes + shift, length, at) == static_cast<ssize_t>(length);
    }
    return ::close(fd) == 0 && written;
}

// Past the page cache where the system allows it: a device whose addresses
// wrap changes what one address holds through another, which the cache of the
// first does not learn.
std::size_t ImageHash(const std::string& image, std::int64_t size) {
    int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    if (fd < 0 && errno == EINVAL) fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    constexpr std::int64_t Sector = 4096;
    constexpr std::int64_t Chunk = 1024 * 1024;
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(Chunk));
    std::uint8_t* aligned = buffer.Data();
    const auto* bytes = reinterpret_cast<const char*>(aligned);
    std::size_t hash = 0;
    const auto add = [&](std::int64_t at, std::int64_t length) {
        const ssize_t got = ::pread(fd, aligned, static_cast<std::size_t>(length), at);
        if (got != static_cast<ssize_t>(length)) return false;
        for (std::int64_t sector = 0; sector < length; sector += Sector)
            hash = hash * 1000003 ^ std::hash<std::string_view>{}(std::string_view(bytes + sector, Sector));
        return true;
    };
    // A chunk that fails is read again sector by sector: where the unreadable ones are counts too.
    for (std::int64_t at = 0; at < size; at += Chunk) {
        const std::int64_t length = std::min(Chunk, size - at);
        if (add(at, length)) continue;
        for (std::int64_t sector = at; sector < at + length; sector += Sector)
            if (!add(sector, Sector)) hash = hash * 1000003 ^ static_cast<std::size_t>(sector);
    }
    ::close(fd);
    return hash;
}

}  // namespace testsupport
