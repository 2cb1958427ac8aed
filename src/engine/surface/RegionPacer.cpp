#include "engine/surface/RegionPacer.h"

namespace engine {

namespace {

// A speed class: what a read that succeeded took. The others are facts about
// bytes (unreadable, not read) and are told exactly.
bool IsSpeedClass(TSurfaceState state) {
    return state == TSurfaceState::Normal || state == TSurfaceState::Slow || state == TSurfaceState::VerySlow;
}

void Join(TSurfaceRegion& into, const TSurfaceRegion& region) {
    into.length = region.offset + region.length - into.offset;
    into.nanoseconds += region.nanoseconds;
    into.state = WorseState(into.state, region.state);
}

}  // namespace

TSurfaceState WorseState(TSurfaceState a, TSurfaceState b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

TSurfaceRegion TRegionPacer::TakeFirst(std::int64_t now) {
    const TSurfaceRegion first = FWaiting.front();
    FWaiting.erase(FWaiting.begin());
    FLastOut = now;
    return first;
}

void TRegionPacer::Wait(const TSurfaceRegion& region, std::int64_t now) {
    FWaiting.push_back(region);
    FLastSince = now;
}

std::optional<TSurfaceRegion> TRegionPacer::Add(const TSurfaceRegion& region, std::int64_t now) {
    std::optional<TSurfaceRegion> out;
    const bool mayGiveOut = !FLastOut || now - *FLastOut >= MinimumGap;
    if (!FWaiting.empty() && mayGiveOut) {
        // The first waiting is finished when another follows it, when this one
        // differs, or when it has been held long enough.
        const bool finished = FWaiting.size() > 1 || region.state != FWaiting.back().state ||
                              now - FLastSince >= LongestHold;
        if (finished) out = TakeFirst(now);
    }
    if (FWaiting.empty()) {
        Wait(region, now);
        return out;
    }
    TSurfaceRegion& last = FWaiting.back();
    const bool full = FWaiting.size() == MostWaiting;
    if (region.state == last.state && (full || now - FLastSince < LongestHold)) {
        Join(last, region);  // exact: one state
    } else if (!full) {
        Wait(region, now);
    } else if (IsSpeedClass(region.state) && IsSpeedClass(last.state)) {
        Join(last, region);  // the slower class over both
    } else {
        // No room, and joining would widen a fault over read bytes or the
        // reverse: the first waiting goes out now (none went out above, or
        // there would be room).
        out = TakeFirst(now);
        Wait(region, now);
    }
    return out;
}

std::vector<TSurfaceRegion> TRegionPacer::Flush() {
    std::vector<TSurfaceRegion> out;
    out.swap(FWaiting);
    return out;
}

}  // namespace engine
