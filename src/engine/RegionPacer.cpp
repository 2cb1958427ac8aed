#include "engine/RegionPacer.h"

namespace engine {

TSurfaceState WorseState(TSurfaceState a, TSurfaceState b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

std::optional<TSurfaceRegion> TRegionPacer::Add(const TSurfaceRegion& region, std::int64_t now) {
    if (!FHeld) {
        FHeld = region;
        FHeldSince = now;
        return std::nullopt;
    }
    const bool sameState = region.state == FHeld->state;
    const bool mayGiveOut = !FLastOut || now - *FLastOut >= MinimumGap;
    if ((!sameState || now - FHeldSince >= LongestHold) && mayGiveOut) {
        const TSurfaceRegion out = *FHeld;
        FHeld = region;
        FHeldSince = now;
        FLastOut = now;
        return out;
    }
    FHeld->length = region.offset + region.length - FHeld->offset;
    FHeld->nanoseconds += region.nanoseconds;
    FHeld->state = WorseState(FHeld->state, region.state);
    return std::nullopt;
}

std::optional<TSurfaceRegion> TRegionPacer::Flush() {
    std::optional<TSurfaceRegion> out = FHeld;
    FHeld.reset();
    return out;
}

}  // namespace engine
