#pragma once
// The latencies of one run, kept in buckets rather than one by one: a run of
// five seconds at a million requests a second stays a few kilobytes. Below 64 ns
// a bucket holds one value; above, each power of two is cut in 32, so a
// percentile is off by at most 1/64 of its value (the bucket's middle is given).
// The mean is exact. Pure.
#include <array>
#include <cstdint>

namespace engine {

class TLatencyHistogram {
public:
    void Add(std::int64_t nanoseconds);
    void Clear();

    std::int64_t Count() const { return FCount; }
    // Nanoseconds; 0 when empty.
    std::int64_t Mean() const;
    // The latency that `percent` of the requests (0 < percent <= 100) took no longer than; 0 when empty.
    std::int64_t Percentile(double percent) const;

private:
    static constexpr int SubBits = 5;  // 32 buckets a power of two
    static constexpr int Exact = 64;
    static constexpr int BucketCount = Exact + (63 - 6 + 1) * (1 << SubBits);
    static int BucketOf(std::uint64_t value);
    static std::int64_t MiddleOf(int bucket);

    std::array<std::uint64_t, BucketCount> FBuckets{};
    std::int64_t FCount = 0;
    long double FSum = 0;
};

}  // namespace engine
