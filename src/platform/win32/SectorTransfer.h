#pragma once
// Reads of a file opened without the system cache (FILE_FLAG_NO_BUFFERING) must
// start at a multiple of the sector size, move a multiple of it and land in
// memory aligned to it. The stream meets this by cutting each request into
// transfers: straight into the caller's memory where everything is aligned,
// else through an aligned bounce buffer of its own.
#include <algorithm>
#include <cstdint>

namespace platform::win32 {

struct SectorTransfer {
    std::int64_t fileOffset = 0;  // a multiple of the unit
    std::int64_t length = 0;      // a multiple of the unit
    bool direct = false;          // into the caller's memory, else into the bounce buffer
    std::int64_t skip = 0;        // bounce bytes before the caller's first one
};

// The next transfer for a caller who wants `wanted` (> 0) bytes of the file
// from `offset` on, at memory address `destination`. `unit` is a power of two;
// `bounceBytes` and `largest` are multiples of it.
inline SectorTransfer NextSectorTransfer(std::int64_t offset, std::uintptr_t destination, std::int64_t wanted,
                                         std::int64_t unit, std::int64_t bounceBytes, std::int64_t largest) {
    const std::int64_t misalignment = offset & (unit - 1);
    if (misalignment == 0 && (destination & static_cast<std::uintptr_t>(unit - 1)) == 0 && wanted >= unit)
        return {offset, std::min(wanted & ~(unit - 1), largest), true, 0};
    // Whole sectors around the wanted bytes; past the end of the file the
    // system simply returns fewer.
    const std::int64_t around = (misalignment + wanted + unit - 1) & ~(unit - 1);
    return {offset - misalignment, std::min(around, bounceBytes), false, misalignment};
}

}  // namespace platform::win32
