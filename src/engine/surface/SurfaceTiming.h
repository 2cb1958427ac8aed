#pragma once
// How fast a block of the surface scan read, against the blocks read before
// it: its time per MiB over the median time per MiB of all the blocks so far
// (itself included). The median comes from a histogram of 2^(1/8) steps (9 %),
// so that memory stays fixed whatever the device's size.
//   slow:      at least SlowFactor times the median;
//   very_slow: at least VerySlowFactor times the median;
// and, either way, the block took at least LeastSlowNanoseconds: a hiccup of
// the system on a fast medium is not a weak sector. Pure.
#include <array>
#include <cstdint>

#include "engine/TestObserver.h"

namespace engine {

class TSurfaceTiming {
public:
    static constexpr double SlowFactor = 4.0;
    static constexpr double VerySlowFactor = 16.0;
    static constexpr std::int64_t LeastSlowNanoseconds = 25'000'000;

    // Adds the block to the median and tells its state (Normal, Slow or VerySlow).
    TSurfaceState Classify(std::int64_t bytes, std::int64_t nanoseconds);
    // The median time per MiB so far, in nanoseconds; 0 before the first block.
    double MedianNanosecondsPerMiB() const;

private:
    static constexpr int StepsPerDoubling = 8;
    std::array<std::int64_t, 64 * StepsPerDoubling> FCounts{};
    std::int64_t FBlocks = 0;
};

}  // namespace engine
