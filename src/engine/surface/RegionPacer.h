#pragma once
// The surface scan's regions, as few as a reader can follow: consecutive
// regions of one state are joined, and a region is given out at most once per
// MinimumGap (four a second). Regions that come sooner wait their turn, up to
// MostWaiting of them. Past that, a region of a speed class (normal, slow,
// very slow) joins the last one waiting of a speed class too, which takes the
// slower of the two, so that a slow stretch is never hidden behind a sound one.
// An unreadable or unread region is never joined with another state: what is
// told unreadable is unreadable to its last byte, and what was read is never
// told unreadable. When such a region finds no room, the first one waiting
// goes out at once, ahead of its turn: the pace gives way only where faults
// pile up, and then at most one region per region the scan tells. A region of
// one state is also given out once it has been held for LongestHold, so that
// the map moves on a sound device. At the end, what still waits is given out
// at once. Pure: the caller gives the time.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/TestObserver.h"

namespace engine {

TSurfaceState WorseState(TSurfaceState a, TSurfaceState b);

class TRegionPacer {
public:
    static constexpr std::int64_t MinimumGap = 250'000'000;  // nanoseconds
    static constexpr std::int64_t LongestHold = 1'000'000'000;
    static constexpr std::size_t MostWaiting = 4;

    // The next region, at `now` (nanoseconds of a steady clock); the region to give out, if any.
    std::optional<TSurfaceRegion> Add(const TSurfaceRegion& region, std::int64_t now);
    // What still waits, at the scan's end, in order.
    std::vector<TSurfaceRegion> Flush();

private:
    TSurfaceRegion TakeFirst(std::int64_t now);
    void Wait(const TSurfaceRegion& region, std::int64_t now);

    std::vector<TSurfaceRegion> FWaiting;  // in order, contiguous
    std::int64_t FLastSince = 0;           // when the last one waiting began
    std::optional<std::int64_t> FLastOut;
};

}  // namespace engine
