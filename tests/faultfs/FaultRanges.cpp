/*
 * Measures how a transfer meets byte ranges and how long slow ones delay it. SlowDelay adds up the
 * time for the bytes Overlap finds in each range, and Pacer turns a delay into a moment to wait
 * for, one transfer behind the other.
 */
#include "faultfs/FaultRanges.h"

#include <algorithm>
#include <stdexcept>

namespace faultfs {

std::int64_t ByteRange::Overlap(std::int64_t start, std::int64_t count) const {
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(offset + length, start + count);
    // Ranges that lie apart give a negative difference, hence the 0. Range 100+50 against start
    // 140, count 20: 150 - 140 = 10.
    return std::max<std::int64_t>(0, to - from);
}

ByteRange ParseByteRange(const std::string& text) {
    const auto plus = text.find('+');
    if (plus == std::string::npos) throw std::invalid_argument("no range: " + text);
    std::size_t used = 0;
    ByteRange range;
    range.offset = std::stoll(text.substr(0, plus), &used);
    // Refuses leftovers such as the x in "12x+5", which stoll alone would skip.
    if (used != plus) throw std::invalid_argument("no range: " + text);
    const std::string length = text.substr(plus + 1);
    range.length = std::stoll(length, &used);
    if (used != length.size() || range.offset < 0 || range.length <= 0) throw std::invalid_argument("no range: " + text);
    return range;
}

std::chrono::microseconds SlowDelay(const std::vector<SlowRange>& ranges, std::int64_t start, std::int64_t count) {
    double seconds = 0;
    for (const SlowRange& slow : ranges)
        seconds += static_cast<double>(slow.range.Overlap(start, count)) / static_cast<double>(slow.bytesPerSecond);
    return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
}

Pacer::Clock::time_point Pacer::Due(std::chrono::microseconds delay) {
    const Clock::time_point now = Clock::now();
    if (delay.count() <= 0) return now;
    std::lock_guard<std::mutex> guard(FLock);
    // Starts from now if the medium is idle. Two delays of 2 s asked together end after 2 s and 4
    // s.
    FBusyUntil = std::max(FBusyUntil, now) + delay;
    return FBusyUntil;
}

}  // namespace faultfs
