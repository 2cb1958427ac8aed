#pragma once
// The speeds of one step of a test, interval after interval, as the graph, the
// report and the command line's summary use them. Kept compactly: a step of
// any length holds at most MostPoints points (see Add); its slowest and
// fastest interval and its totals stay exact whatever was merged. Pure.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/TestObserver.h"

namespace engine {

// Bytes per second of `bytes` moved in `nanoseconds`, rounded; a time of zero
// counts as one nanosecond, so that no figure divides by zero.
std::int64_t BytesPerSecond(std::int64_t bytes, std::int64_t nanoseconds);

inline std::int64_t BytesPerSecond(const TSpeedInterval& interval) {
    return BytesPerSecond(interval.to - interval.from, interval.nanoseconds);
}

// One point of a series: bytes `from` to `to` of the step, in `nanoseconds`.
struct TSpeedPoint {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t nanoseconds = 0;
};

class TSpeedSeries {
public:
    // 24 bytes a point: at most 1.5 MiB for a series, however long the step.
    static constexpr std::size_t MostPoints = std::size_t{1} << 16;

    // One interval, after the last one added. Once MostPoints points are held,
    // adjacent points are merged pairwise (bytes and times added), and from
    // then on each point gathers twice as many intervals: the points keep one
    // length, only coarser, and a 2 TB step at a card's 10 MB/s (200,000
    // intervals of a second) still fits.
    void Add(std::int64_t from, std::int64_t to, std::int64_t nanoseconds);
    void Clear();

    bool Empty() const { return FIntervals == 0; }
    // The points, the last one perhaps gathering fewer intervals than the others.
    std::vector<TSpeedPoint> Points() const;
    std::int64_t Intervals() const { return FIntervals; }
    std::int64_t IntervalsPerPoint() const { return FPerPoint; }

    // The totals of every interval added.
    std::int64_t Bytes() const { return FBytes; }
    std::int64_t Nanoseconds() const { return FNanoseconds; }
    // Bytes per second; -1 while empty. The slowest and the fastest are those of
    // single intervals, never of merged points.
    std::int64_t Slowest() const { return Empty() ? -1 : FSlowest; }
    std::int64_t Fastest() const { return Empty() ? -1 : FFastest; }
    // The bytes over the seconds of the step (its intervals follow one another without a gap).
    std::int64_t Mean() const { return Empty() ? -1 : BytesPerSecond(FBytes, FNanoseconds); }

    // What the series holds in memory, its own object included.
    std::size_t MemoryBytes() const { return sizeof(*this) + FPoints.capacity() * sizeof(TSpeedPoint); }

private:
    std::vector<TSpeedPoint> FPoints;
    TSpeedPoint FGathering;         // the intervals not yet a point of their own
    std::int64_t FGathered = 0;     // ... how many
    std::int64_t FPerPoint = 1;     // intervals a point gathers
    std::int64_t FIntervals = 0;
    std::int64_t FBytes = 0;
    std::int64_t FNanoseconds = 0;
    std::int64_t FSlowest = 0;
    std::int64_t FFastest = 0;
};

// The speeds of one test: the fill's writes, and the reads of its read-back
// or check, or of the analysis.
struct TTestSpeeds {
    TSpeedSeries write;
    TSpeedSeries read;
    TStep readStep = TStep::ReadingFile;  // the step whose reads `read` holds

    // Adds the interval to the series of its step.
    void Add(const TSpeedInterval& interval);
    void Clear();
    bool Empty() const { return write.Empty() && read.Empty(); }
};

}  // namespace engine
