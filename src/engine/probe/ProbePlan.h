#pragma once
// Where the capacity probe writes. Pure: sizes in, places out.
//
// A place is PlaceBytes at an offset, which receives this run's sector stamps.
// The first round's places are a grid of step G from the device's start, and
// the last two places of the device, the very last ending at its end.
//
// After a round's places the probe rewrites the filler: the stretch from the
// device's start that avoids every place, CacheBytes and a margin long, each
// range read and written back as it was read (but where it shows this run's
// stamps), so that a drive's cache of recent writes (up to CacheBytes) no
// longer holds the places when they are read back. Nothing is saved for it: it
// holds what it held. Its reads come after the places' writes, so they see
// where a wrapping drive put them.
//
// Why every wrap at C (any byte count below the claimed size) is then
// measured exactly: let a be the first place at or past C. a − C lies less than
// G and a place from the start, and the filler (at least G long, with the place
// at 0 inside it) reaches that far, so a − C is read (a place, or in the
// filler) and shares a's spot. Whatever stamp that spot holds last, the
// distances from the two addresses to it differ by C; every distance to a
// stamp that another address shows is a multiple of C; their greatest common
// divisor is C.
//
// Once a boundary between kept and lost places is known, narrowing rounds put
// up to NarrowingPlaceCount places whose ends split the unknown stretch evenly,
// until the boundary is known to FinestStep. A narrowing place ends on its
// step, so a kept one proves the bytes up to its end.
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
    std::int64_t cacheBytes = 256 * ProbeMiB;
    std::int64_t fillerMargin = 4 * ProbeMiB;
    std::int64_t fillerPiece = 4 * ProbeMiB;  // the largest filler read and write
};

inline constexpr std::int64_t FinestStep = ProbeMiB;
inline constexpr int NarrowingPlaceCount = 256;

// The size of place a device needs: 4 KiB, or its physical sector when larger.
std::int64_t PlaceBytesFor(std::int64_t logicalSector, std::int64_t physicalSector);

// The grid's step: a power of two near the square root of size × 1 MiB, at
// most the filler's length and a 32nd of the size.
std::int64_t GridStep(const TProbeSizes& sizes);

// The first round's places' offsets, ascending, each place inside the device.
std::vector<std::int64_t> FirstRoundPlaces(const TProbeSizes& sizes);

// The places whose ends split (keptEnd, lostEnd) — the end of the last place
// known kept and the end of the first known lost — evenly, on a step that is
// a power of two of at least the place size; none when the stretch is already
// FinestStep or shorter. Offsets ascending.
std::vector<std::int64_t> NarrowingPlaces(const TProbeSizes& sizes, std::int64_t keptEnd, std::int64_t lostEnd);

// The filler: ranges ascending from the device's start that avoid every place
// (sorted offsets), each at most fillerPiece, until cacheBytes + fillerMargin
// bytes or the device's end.
std::vector<TByteRange> FillerRanges(const TProbeSizes& sizes, const std::vector<std::int64_t>& sortedPlaces);

}  // namespace engine
