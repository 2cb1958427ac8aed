/*
 * Looks up grid cells by code and sizes the test area in whole MiB, which keeps it a multiple of
 * both block sizes.
 */
#include "engine/performance/PerformanceGrid.h"

#include <algorithm>

namespace engine {

int GridCellOf(std::string_view code) {
    for (int cell = 0; cell < GridCellCount; ++cell)
        if (GridCells[static_cast<std::size_t>(cell)].code == code) return cell;
    return -1;
}

TTestSize TestFileSize(std::int64_t requested, std::int64_t freeBytes) {
    const std::int64_t wanted = std::max<std::int64_t>(requested, SmallestTestBytes) / MiB * MiB;
    if (freeBytes < 0) return {wanted, false};
    const std::int64_t room = (freeBytes - FreeSpaceKept) / MiB * MiB;
    // With 1,064 MiB free, 1,000 are usable: a 1,024 MiB request shrinks to 1,000. Below 80 MiB
    // free the result is 0.
    if (room >= wanted) return {wanted, false};
    if (room < SmallestTestBytes) return {0, true};
    return {room, true};
}

std::int64_t DeviceSpan(std::int64_t deviceBytes) {
    const std::int64_t span = deviceBytes / MiB * MiB;
    return span < SmallestTestBytes ? 0 : span;
}

}  // namespace engine
