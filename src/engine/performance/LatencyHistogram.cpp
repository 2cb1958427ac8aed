/*
 * Counts latencies in buckets of growing width and answers mean and percentiles from them. Add
 * uses BucketOf to choose the bucket; Percentile walks the buckets and uses MiddleOf to turn one
 * back into a latency, so the two mappings must change together.
 */
#include "engine/performance/LatencyHistogram.h"

#include <bit>
#include <cmath>

namespace engine {

// The top bit picks the group and the five bits after it the bucket: 100 has top 6 and shift 1,
// 100 >> 1 is 50, its low five bits are 18, so bucket 82.
int TLatencyHistogram::BucketOf(std::uint64_t value) {
    if (value < static_cast<std::uint64_t>(Exact)) return static_cast<int>(value);
    const int top = 63 - std::countl_zero(value);  // 6 and above
    const int shift = top - SubBits;
    const int sub = static_cast<int>((value >> shift) & ((1u << SubBits) - 1));
    return Exact + (top - 6) * (1 << SubBits) + sub;
}

// Puts back the leading bit that BucketOf masked off: bucket 82 gives 50 << 1 = 100, plus half the
// width of 2, so 101.
std::int64_t TLatencyHistogram::MiddleOf(int bucket) {
    if (bucket < Exact) return bucket;
    const int top = (bucket - Exact) / (1 << SubBits) + 6;
    const int sub = (bucket - Exact) % (1 << SubBits);
    const int shift = top - SubBits;
    const std::uint64_t low = (static_cast<std::uint64_t>((1 << SubBits) + sub)) << shift;
    return static_cast<std::int64_t>(low + ((std::uint64_t{1} << shift) >> 1));
}

void TLatencyHistogram::Add(std::int64_t nanoseconds) {
    const std::uint64_t value = nanoseconds < 0 ? 0 : static_cast<std::uint64_t>(nanoseconds);
    ++FBuckets[static_cast<std::size_t>(BucketOf(value))];
    ++FCount;
    FSum += static_cast<long double>(value);
}

void TLatencyHistogram::Clear() {
    FBuckets.fill(0);
    FCount = 0;
    FSum = 0;
}

std::int64_t TLatencyHistogram::Mean() const {
    return FCount == 0 ? 0 : static_cast<std::int64_t>(std::llround(FSum / FCount));
}

std::int64_t TLatencyHistogram::Percentile(double percent) const {
    if (FCount == 0) return 0;
    // The rank of the request at `percent`, counted from 1: the 99th of 100 is the 99th.
    auto rank = static_cast<std::int64_t>(std::ceil(percent / 100.0 * static_cast<double>(FCount) - 1e-9));
    // The 1e-9 above keeps a floating-point excess from pushing the rank up by one; this clamp
    // keeps it between 1 and the count.
    rank = rank < 1 ? 1 : rank > FCount ? FCount : rank;
    std::int64_t seen = 0;
    for (int bucket = 0; bucket < BucketCount; ++bucket) {
        seen += static_cast<std::int64_t>(FBuckets[static_cast<std::size_t>(bucket)]);
        if (seen >= rank) return MiddleOf(bucket);
    }
    return MiddleOf(BucketCount - 1);
}

}  // namespace engine
