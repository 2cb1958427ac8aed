#pragma once
// The surface scan's regions, as few as a reader can follow: consecutive
// regions of one state are joined, and a region is given out at most once per
// MinimumGap. When a region of another state comes sooner, it joins the one
// held, which takes the worse of the two states, so that a fault is never
// hidden behind a sound stretch. A region of one state is also given out after
// it has been held for LongestHold, so that the map moves on a sound device.
// Pure: the caller gives the time.
#include <cstdint>
#include <optional>

#include "engine/TestObserver.h"

namespace engine {

TSurfaceState WorseState(TSurfaceState a, TSurfaceState b);

class TRegionPacer {
public:
    static constexpr std::int64_t MinimumGap = 250'000'000;   // nanoseconds: four a second at most
    static constexpr std::int64_t LongestHold = 1'000'000'000;

    // The next region, at `now` (nanoseconds of a steady clock); the region to give out, if any.
    std::optional<TSurfaceRegion> Add(const TSurfaceRegion& region, std::int64_t now);
    // What is still held, at the scan's end.
    std::optional<TSurfaceRegion> Flush();

private:
    std::optional<TSurfaceRegion> FHeld;
    std::int64_t FHeldSince = 0;
    std::optional<std::int64_t> FLastOut;
};

}  // namespace engine
