/*
 * Sorts each block's time per MiB into logarithmic buckets and compares the block with the median
 * those buckets give. Classify counts the block before asking for the median, so FBlocks is at
 * least 1 and the division never meets zero.
 */
#include "engine/surface/SurfaceTiming.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double MiB = 1024.0 * 1024.0;

}  // namespace

TSurfaceState TSurfaceTiming::Classify(std::int64_t bytes, std::int64_t nanoseconds) {
    // Both values are raised to at least 1, which keeps the logarithm and the division defined.
    const double perMiB = std::max(1.0, static_cast<double>(nanoseconds)) * MiB / static_cast<double>(std::max<std::int64_t>(bytes, 1));
    // 1 MiB in 1,000,000 ns gives floor(19.93 * 8) = bucket 159, whose middle is about 1,004,000
    // ns.
    const int bucket = std::clamp(static_cast<int>(std::floor(std::log2(perMiB) * StepsPerDoubling)), 0,
                                  static_cast<int>(FCounts.size()) - 1);
    ++FCounts[static_cast<std::size_t>(bucket)];
    ++FBlocks;
    if (nanoseconds < LeastSlowNanoseconds) return TSurfaceState::Normal;
    const double ratio = perMiB / MedianNanosecondsPerMiB();
    if (ratio >= VerySlowFactor) return TSurfaceState::VerySlow;
    if (ratio >= SlowFactor) return TSurfaceState::Slow;
    return TSurfaceState::Normal;
}

double TSurfaceTiming::MedianNanosecondsPerMiB() const {
    if (FBlocks == 0) return 0;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < FCounts.size(); ++i) {
        seen += FCounts[i];
        // The middle of the bucket that holds the middle block.
        if (seen * 2 >= FBlocks) return std::exp2((static_cast<double>(i) + 0.5) / StepsPerDoubling);
    }
    return 0;
}

}  // namespace engine
