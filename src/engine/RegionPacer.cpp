/*
 * Thins out a stream of surface regions by holding them in a short queue. Add first decides
 * whether the oldest one may leave, then places the new region, either joined to the last one
 * waiting or behind it. Flush hands over what remains once the scan ends.
 */
#include "engine/RegionPacer.h"

namespace engine {

namespace {

// The length runs from the start of the first to the end of the second, so the regions must come
// in ascending, adjoining order.
void Join(TSurfaceRegion& into, const TSurfaceRegion& region) {
    into.length = region.offset + region.length - into.offset;
    into.nanoseconds += region.nanoseconds;
    into.state = WorseState(into.state, region.state);
}

}  // namespace

// Ranks states by their enumerator values, so the order of TSurfaceState decides which is worse.
TSurfaceState WorseState(TSurfaceState a, TSurfaceState b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

std::optional<TSurfaceRegion> TRegionPacer::Add(const TSurfaceRegion& region, std::int64_t now) {
    std::optional<TSurfaceRegion> out;
    const bool mayGiveOut = !FLastOut || now - *FLastOut >= MinimumGap;
    if (!FWaiting.empty() && mayGiveOut) {
        // The first waiting is finished when another follows it, when this one
        // differs, or when it has been held long enough.
        const bool finished = FWaiting.size() > 1 || region.state != FWaiting.back().state ||
                              now - FLastSince >= LongestHold;
        if (finished) {
            out = FWaiting.front();
            // Removed before the new region is placed, which frees a slot in a full queue.
            FWaiting.erase(FWaiting.begin());
            FLastOut = now;
        }
    }
    if (FWaiting.empty()) {
        FWaiting.push_back(region);
        FLastSince = now;
    } else if (FWaiting.size() == MostWaiting ||
               (region.state == FWaiting.back().state && now - FLastSince < LongestHold)) {
        // A full queue joins even a differing state, keeping the worse one. FLastSince is not
        // renewed, so joining cannot prolong the hold.
        Join(FWaiting.back(), region);
    } else {
        FWaiting.push_back(region);
        FLastSince = now;
    }
    return out;
}

std::vector<TSurfaceRegion> TRegionPacer::Flush() {
    std::vector<TSurfaceRegion> out;
    out.swap(FWaiting);
    return out;
}

}  // namespace engine
