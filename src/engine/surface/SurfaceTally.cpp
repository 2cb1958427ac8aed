#include "engine/surface/SurfaceTally.h"

#include <algorithm>

namespace engine {

void TSurfaceTally::Add(const TSurfaceRegion& region) {
    FNanoseconds += region.nanoseconds;
    switch (region.state) {
        case TSurfaceState::Normal:
        case TSurfaceState::Slow:
        case TSurfaceState::VerySlow: FRead += region.length; break;
        case TSurfaceState::Unreadable: FUnreadable += region.length; break;
        case TSurfaceState::NotRead: FNotRead += region.length; break;
    }
    if (region.state == TSurfaceState::Slow || region.state == TSurfaceState::VerySlow) {
        KeepSlow(region);
    } else {
        FSlowOpen = false;
    }
}

void TSurfaceTally::KeepSlow(const TSurfaceRegion& region) {
    if (FSlowOpen && !FSlow.empty()) {
        TSurfaceRegion& last = FSlow.back();
        if (last.state == region.state && last.offset + last.length == region.offset) {
            last.length += region.length;
            last.nanoseconds += region.nanoseconds;
            return;
        }
    }
    // The last one may still grow: the cheapest of the others makes room.
    if (FSlow.size() > MostSlowRegions) {
        const auto cheapest = std::min_element(FSlow.begin(), FSlow.end() - 1, [](const auto& a, const auto& b) {
            return a.nanoseconds < b.nanoseconds;
        });
        FSlow.erase(cheapest);
    }
    FSlow.push_back(region);
    FSlowOpen = true;
}

std::vector<TSurfaceRegion> TSurfaceTally::SlowRegions() const {
    std::vector<TSurfaceRegion> kept = FSlow;
    if (kept.size() > MostSlowRegions) {
        const auto cheapest = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a.nanoseconds < b.nanoseconds;
        });
        kept.erase(cheapest);
    }
    return kept;  // added in the device's order
}

}  // namespace engine
