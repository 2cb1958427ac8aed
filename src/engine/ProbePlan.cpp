/*
 * Computes offsets and ranges only; nothing here touches a device. The first round spreads places
 * over the whole size, narrowing rounds take the two ends found by judging and split the stretch
 * between them, and the filler is laid around the places already chosen. All of them stay below
 * the end of the last whole place.
 */
#include "engine/ProbePlan.h"

#include <algorithm>

namespace engine {

namespace {

// The end of the last whole place: the probe never writes a part of a place.
std::int64_t UsableEnd(const TProbeSizes& sizes) { return sizes.claimed - sizes.claimed % sizes.placeBytes; }

std::int64_t RoundUp(std::int64_t value, std::int64_t step) { return (value + step - 1) / step * step; }

}  // namespace

// Doubles from 4096 until both sector sizes fit: 512 and 4096 give 4096, a physical sector of 8192
// gives 8192.
std::int64_t PlaceBytesFor(std::int64_t logicalSector, std::int64_t physicalSector) {
    std::int64_t bytes = 4096;
    while (bytes < logicalSector || bytes < physicalSector) bytes *= 2;
    return bytes;
}

// For 64 GiB, 128 MiB is too small (128 < 512) and 256 MiB stops the loop (256 against 256).
std::int64_t GridStep(std::int64_t claimed) {
    std::int64_t step = ProbeMiB;
    // step² ≥ claimed × 1 MiB, written so that it cannot overflow.
    while (step / ProbeMiB < claimed / step) step *= 2;
    return step;
}

std::vector<std::int64_t> FirstRoundPlaces(const TProbeSizes& sizes) {
    const std::int64_t end = UsableEnd(sizes);
    const std::int64_t last = end - sizes.placeBytes;  // the last offset a place may take
    std::vector<std::int64_t> places;
    // A device smaller than one place gets no places.
    if (last < 0) return places;
    const std::int64_t grid = GridStep(sizes.claimed);
    for (std::int64_t offset = 0; offset < grid && offset <= last; offset += ProbeMiB) places.push_back(offset);
    for (std::int64_t offset = grid; offset <= last; offset += grid) places.push_back(offset);
    // Every MiB of the last grid step and a MiB more, so a wrap there meets the place at 0.
    const std::int64_t top = last / ProbeMiB * ProbeMiB;
    for (std::int64_t offset = std::max<std::int64_t>(0, top - grid - ProbeMiB); offset <= top; offset += ProbeMiB)
        places.push_back(offset);
    // The walk by whole MiB stops short of the end: on 64 GiB with 4096-byte places it ends at 64
    // GiB − 1 MiB, while the last place starts at 64 GiB − 4096.
    places.push_back(last);
    // The start, the grid and the end stretch can overlap, above all on a small device, so
    // repeated offsets must go.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

std::vector<std::int64_t> NarrowingPlaces(const TProbeSizes& sizes, std::int64_t keptEnd, std::int64_t lostEnd) {
    std::vector<std::int64_t> places;
    if (lostEnd - keptEnd <= FinestStep) return places;
    // Doubling keeps the step a multiple of the place size. A stretch of 256 MiB with 4096-byte
    // places ends at a step of 4 MiB.
    std::int64_t step = sizes.placeBytes;
    while ((lostEnd - keptEnd) / step > NarrowingPlaceCount) step *= 2;
    const std::int64_t end = UsableEnd(sizes);
    // Walks over place ends, not starts. The + 1 makes the first end lie strictly past keptEnd,
    // and lostEnd itself is left out, so no round tests again an end already known.
    for (std::int64_t placeEnd = RoundUp(keptEnd + 1, step); placeEnd < lostEnd && placeEnd <= end; placeEnd += step)
        if (placeEnd >= sizes.placeBytes) places.push_back(placeEnd - sizes.placeBytes);
    return places;
}

std::vector<TByteRange> FillerRanges(const TProbeSizes& sizes, const std::vector<std::int64_t>& sortedPlaces) {
    const std::int64_t end = UsableEnd(sizes);
    // The defaults ask for 68 MiB; a device of 100 MiB gets 50 MiB, half its usable size cut to
    // whole places.
    const std::int64_t wanted = std::min(sizes.cacheBytes + sizes.fillerMargin, end / 2 / sizes.placeBytes * sizes.placeBytes);
    std::vector<TByteRange> ranges;
    std::int64_t total = 0;
    std::int64_t cursor = 0;
    // Moves forward only, together with the cursor, which is why the places must come sorted.
    auto next = sortedPlaces.begin();
    while (total < wanted && cursor < end) {
        while (next != sortedPlaces.end() && *next + sizes.placeBytes <= cursor) ++next;
        if (next != sortedPlaces.end() && *next <= cursor) {  // inside a place: past it
            cursor = *next + sizes.placeBytes;
            continue;
        }
        const std::int64_t gapEnd = next != sortedPlaces.end() ? std::min(*next, end) : end;
        // Cut by the next place, the piece size and what is still wanted. With 4096-byte places at
        // 0 and 1 MiB, the first range starts at 4096 and is 1044480 long.
        const std::int64_t length = std::min({gapEnd - cursor, sizes.fillerPiece, wanted - total});
        ranges.push_back({cursor, length});
        total += length;
        cursor += length;
    }
    return ranges;
}

}  // namespace engine
