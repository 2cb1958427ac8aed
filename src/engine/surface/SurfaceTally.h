#pragma once
// What the regions of a surface scan add up to: the bytes read, unreadable and
// not read, and the slow stretches (consecutive slow or very slow regions of
// one state joined), of which the MostSlowRegions that cost the most time are
// kept, in the order of the device. Fixed memory whatever the device. Pure.
#include <cstdint>
#include <vector>

#include "engine/TestObserver.h"

namespace engine {

class TSurfaceTally {
public:
    static constexpr std::size_t MostSlowRegions = 20;

    void Add(const TSurfaceRegion& region);
    void Clear() { *this = TSurfaceTally(); }

    std::int64_t BytesRead() const { return FRead; }
    std::int64_t UnreadableBytes() const { return FUnreadable; }
    std::int64_t NotReadBytes() const { return FNotRead; }
    std::int64_t Covered() const { return FRead + FUnreadable + FNotRead; }
    // The time the reads took, unreadable ones included.
    std::int64_t Nanoseconds() const { return FNanoseconds; }
    // The slow stretches kept, by offset.
    std::vector<TSurfaceRegion> SlowRegions() const;

private:
    void KeepSlow(const TSurfaceRegion& region);

    std::int64_t FRead = 0;
    std::int64_t FUnreadable = 0;
    std::int64_t FNotRead = 0;
    std::int64_t FNanoseconds = 0;
    std::vector<TSurfaceRegion> FSlow;  // at most MostSlowRegions + 1
    bool FSlowOpen = false;             // the last region added was slow: the next may join it
};

}  // namespace engine
