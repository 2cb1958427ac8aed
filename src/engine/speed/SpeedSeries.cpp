#include "engine/speed/SpeedSeries.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::int64_t BytesPerSecond(std::int64_t bytes, std::int64_t nanoseconds) {
    // In floating point: bytes times 10^9 overflows 64 bits past 9 GB.
    const long double seconds = static_cast<long double>(std::max<std::int64_t>(nanoseconds, 1)) / 1e9L;
    return std::llround(static_cast<long double>(bytes) / seconds);
}

void TSpeedSeries::Add(std::int64_t from, std::int64_t to, std::int64_t nanoseconds) {
    const std::int64_t speed = BytesPerSecond(to - from, nanoseconds);
    FSlowest = Empty() ? speed : std::min(FSlowest, speed);
    FFastest = Empty() ? speed : std::max(FFastest, speed);
    ++FIntervals;
    FBytes += to - from;
    FNanoseconds += nanoseconds;

    if (FGathered == 0) FGathering = {from, to, 0};
    FGathering.to = to;
    FGathering.nanoseconds += nanoseconds;
    if (++FGathered < FPerPoint) return;
    if (FPoints.size() == MostPoints) {
        // Full: each pair becomes one point, and each point gathers twice as many from now on.
        for (std::size_t i = 0; i < MostPoints / 2; ++i) {
            const TSpeedPoint& first = FPoints[2 * i];
            const TSpeedPoint& second = FPoints[2 * i + 1];
            FPoints[i] = {first.from, second.to, first.nanoseconds + second.nanoseconds};
        }
        FPoints.resize(MostPoints / 2);
        FPerPoint *= 2;
        if (FGathered < FPerPoint) return;  // the interval goes on gathering with the next ones
    }
    // Grown by doubling up to MostPoints exactly, whatever the library's own growth.
    if (FPoints.size() == FPoints.capacity())
        FPoints.reserve(std::min(MostPoints, std::max<std::size_t>(64, FPoints.capacity() * 2)));
    FPoints.push_back(FGathering);
    FGathered = 0;
}

void TSpeedSeries::Clear() { *this = TSpeedSeries(); }

std::vector<TSpeedPoint> TSpeedSeries::Points() const {
    std::vector<TSpeedPoint> points = FPoints;
    if (FGathered > 0) points.push_back(FGathering);
    return points;
}

void TTestSpeeds::Add(const TSpeedInterval& interval) {
    if (interval.step == TStep::CreatingTempFile) {
        write.Add(interval.from, interval.to, interval.nanoseconds);
        return;
    }
    readStep = interval.step;
    read.Add(interval.from, interval.to, interval.nanoseconds);
}

void TTestSpeeds::Clear() {
    write.Clear();
    read.Clear();
    readStep = TStep::ReadingFile;
}

}  // namespace engine
