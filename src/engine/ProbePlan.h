#pragma once
// Where the capacity probe writes. Pure: sizes in, places out.
//
// A place is PlaceBytes at an offset, which receives this run's sector stamps.
// The first round's places are chosen so that a drive whose addresses wrap at
// any multiple of a MiB below its claimed size (every power of two among
// them) stores two of them in one spot: places every MiB at the start and at
// the end of the device, and a coarse grid of step G in between, G about the
// square root of size × 1 MiB. For a wrap at C, the grid place k·G just at or
// past C lands on the fine place k·G − C at the start (C < size − G), or the
// fine place at C meets the place at 0 (C within G of the end).
//
// Once a boundary between kept and lost places is found, narrowing rounds put
// up to NarrowingPlaceCount places whose ends split the unknown stretch evenly,
// until the boundary is known to FinestStep. A narrowing place ends on its
// step, so a kept one proves the bytes up to its end.
//
// Between writing a round and reading it back the probe writes filler, so that
// a drive's cache of recent writes (up to CacheBytes) no longer holds the
// places: the filler goes into the gaps between places from the device's start.
#include <cstdint>
#include <vector>

namespace engine {

struct TByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t End() const { return offset + length; }
    bool operator==(const TByteRange&) const = default;
};

inline constexpr std::int64_t ProbeMiB = std::int64_t{1} << 20;

struct TProbeSizes {
    std::int64_t claimed = 0;        // the device's size
    std::int64_t placeBytes = 4096;  // a multiple of the device's sectors
    std::int64_t cacheBytes = 64 * ProbeMiB;
    std::int64_t fillerMargin = 4 * ProbeMiB;
    std::int64_t fillerPiece = ProbeMiB;  // the largest filler write
};

inline constexpr std::int64_t FinestStep = ProbeMiB;
inline constexpr int NarrowingPlaceCount = 64;

// The size of place a device needs: 4 KiB, or its physical sector when larger.
std::int64_t PlaceBytesFor(std::int64_t logicalSector, std::int64_t physicalSector);

// The coarse grid's step for a claimed size: a power of two, at least a MiB.
std::int64_t GridStep(std::int64_t claimed);

// The first round's places' offsets, ascending, each place inside the device.
std::vector<std::int64_t> FirstRoundPlaces(const TProbeSizes& sizes);

// The places whose ends split (keptEnd, lostEnd) — the end of the last place
// known kept and the end of the first known lost — evenly, on a step that is
// a power of two of at least the place size; none when the stretch is already
// FinestStep or shorter. Offsets ascending.
std::vector<std::int64_t> NarrowingPlaces(const TProbeSizes& sizes, std::int64_t keptEnd, std::int64_t lostEnd);

// The filler: ranges from the device's start that avoid every place (sorted
// offsets), each at most fillerPiece, until cacheBytes + fillerMargin bytes, or
// half the space left between places on a small device.
std::vector<TByteRange> FillerRanges(const TProbeSizes& sizes, const std::vector<std::int64_t>& sortedPlaces);

}  // namespace engine
