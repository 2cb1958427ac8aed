#pragma once
// What the file tree and the block image describe alike: ranges of drive
// offsets ("<offset>+<length>") and the slow ranges served at a given rate.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace faultfs {

struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;

    // How many bytes of [start, start + count) lie in the range.
    std::int64_t Overlap(std::int64_t start, std::int64_t count) const;
    bool Touches(std::int64_t start, std::int64_t count) const { return Overlap(start, count) > 0; }
};

// "<offset>+<length>"; throws std::invalid_argument when the text is none.
ByteRange ParseByteRange(const std::string& text);

struct SlowRange {
    ByteRange range;
    std::int64_t bytesPerSecond = 0;
};

// How long a transfer of [start, start + count) takes over the slow ranges it crosses.
std::chrono::microseconds SlowDelay(const std::vector<SlowRange>& ranges, std::int64_t start, std::int64_t count);

// One medium serves one slow transfer after the other: requests that come
// together (a loop device sends several at once) wait their turn, so that the
// rate holds whatever the number of requests in flight. The caller sleeps
// until the time Due() gives, holding no lock.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    Clock::time_point Due(std::chrono::microseconds delay);

private:
    std::mutex FLock;
    Clock::time_point FBusyUntil{};
};

}  // namespace faultfs
