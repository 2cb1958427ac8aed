#include "engine/probe/ProbePlan.h"

#include <algorithm>

namespace engine {

namespace {

std::int64_t RoundUp(std::int64_t value, std::int64_t step) { return (value + step - 1) / step * step; }

}  // namespace

std::int64_t PlaceBytesFor(std::int64_t logicalSector, std::int64_t physicalSector) {
    std::int64_t bytes = 4096;
    while (bytes < logicalSector || bytes < physicalSector) bytes *= 2;
    return bytes;
}

std::int64_t GridStep(const TProbeSizes& sizes) {
    std::int64_t step = ProbeMiB;
    // step² ≥ claimed × 1 MiB, written so that it cannot overflow.
    while (step / ProbeMiB < sizes.claimed / step) step *= 2;
    // A wrap's second address a − C must lie in the filler, which starts at the device's start; and a
    // small device still gets a few dozen places.
    while ((step > sizes.cacheBytes + sizes.fillerMargin || step > sizes.claimed / 32) && step > sizes.placeBytes)
        step /= 2;
    return step;
}

std::vector<std::int64_t> FirstRoundPlaces(const TProbeSizes& sizes) {
    const std::int64_t last = sizes.claimed - sizes.placeBytes;  // the last place ends at the device's end
    std::vector<std::int64_t> places;
    if (last < 0) return places;
    const std::int64_t grid = GridStep(sizes);
    // The grid stops short of the last two places, which never overlap it.
    for (std::int64_t offset = 0; offset + 2 * sizes.placeBytes <= last; offset += grid) places.push_back(offset);
    // Two places at the end, the last written last: a drive that keeps only what was written last past its
    // capacity shows that place's stamp at the other.
    if (last >= sizes.placeBytes) places.push_back(last - sizes.placeBytes);
    places.push_back(last);
    return places;
}

std::vector<std::int64_t> NarrowingPlaces(const TProbeSizes& sizes, std::int64_t keptEnd, std::int64_t lostEnd) {
    std::vector<std::int64_t> places;
    if (lostEnd - keptEnd <= FinestStep) return places;
    std::int64_t step = sizes.placeBytes;
    while ((lostEnd - keptEnd) / step > NarrowingPlaceCount) step *= 2;
    for (std::int64_t placeEnd = RoundUp(keptEnd + 1, step); placeEnd < lostEnd && placeEnd <= sizes.claimed;
         placeEnd += step)
        if (placeEnd >= sizes.placeBytes) places.push_back(placeEnd - sizes.placeBytes);
    return places;
}

std::vector<TByteRange> FillerRanges(const TProbeSizes& sizes, const std::vector<std::int64_t>& sortedPlaces) {
    const std::int64_t end = sizes.claimed;
    const std::int64_t wanted = sizes.cacheBytes + sizes.fillerMargin;
    std::vector<TByteRange> ranges;
    std::int64_t total = 0;
    std::int64_t cursor = 0;
    auto next = sortedPlaces.begin();
    while (total < wanted && cursor < end) {
        while (next != sortedPlaces.end() && *next + sizes.placeBytes <= cursor) ++next;
        if (next != sortedPlaces.end() && *next <= cursor) {  // inside a place: past it
            cursor = *next + sizes.placeBytes;
            continue;
        }
        const std::int64_t gapEnd = next != sortedPlaces.end() ? std::min(*next, end) : end;
        const std::int64_t length = std::min({gapEnd - cursor, sizes.fillerPiece, wanted - total});
        ranges.push_back({cursor, length});
        total += length;
        cursor += length;
    }
    return ranges;
}

}  // namespace engine
