/*
 * Turns a text description into a set of medium faults and answers reads and writes of the claimed
 * image from a backing descriptor. Both requests go the same way: clip to the claimed size, refuse
 * failing ranges before a byte moves, split at the limbo offset, and pass the part below it
 * through the wrap to the backing file. Successful writes also enter the cache, which a read lays
 * over its result last. The write counters, the last page and the cache change from call to call,
 * so the order of requests decides what later ones see.
 */
#include "faultfs/FaultImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "utils/Mix64.h"

namespace faultfs {

namespace {

// A rest after the digits ("12k") is refused through `used`. Negative values are refused too,
// because -1 stands for "not given" in MediumFaults. What std::stoll throws is a std::logic_error
// as well, so Parse() catches it with the others.
std::int64_t Number(std::istringstream& words, const std::string& line) {
    std::string text;
    std::size_t used = 0;
    if (!(words >> text)) throw std::invalid_argument(line);
    const std::int64_t value = std::stoll(text, &used);
    if (used != text.size() || value < 0) throw std::invalid_argument(line);
    return value;
}

}  // namespace

MediumFaults Medium::Parse(const std::string& description) {
    MediumFaults f;
    std::istringstream lines(description);
    std::string line;
    while (std::getline(lines, line)) {
        // Without a '#', find() gives npos and the line stays whole.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        try {
            if (keyword == "size") {
                f.size = Number(words, line);
            } else if (keyword == "wrap") {
                f.wrap = Number(words, line);
                // The storing code takes a wrap of 0 as no wrap, so a described 0 would silently
                // do nothing.
                if (f.wrap == 0) throw std::invalid_argument(line);
            } else if (keyword == "limbo") {
                f.limbo = Number(words, line);
                std::string reads;
                // A missing word stops at the first test and gives zeros, so "limbo 4096" equals
                // "limbo 4096 zeros".
                if (!(words >> reads) || reads == "zeros") f.limboReads = LimboReads::Zeros;
                else if (reads == "ff") f.limboReads = LimboReads::Ones;
                else if (reads == "stale") f.limboReads = LimboReads::Stale;
                else if (reads == "last") f.limboReads = LimboReads::Last;
                else throw std::invalid_argument(line);
            } else if (keyword == "limbo-eio") {
                f.limboEio = Number(words, line);
            } else if (keyword == "eio") {
                std::string range;
                if (!(words >> range)) throw std::invalid_argument(line);
                f.eio.push_back(ParseByteRange(range));
            } else if (keyword == "write-eio") {
                std::string range, counts;
                if (!(words >> range)) throw std::invalid_argument(line);
                // The counts keep their defaults, 1 and -1, when the line gives none: every
                // touching write then fails.
                MediumFaults::WriteFault fault{ParseByteRange(range)};
                if (words >> counts) {
                    const std::size_t dash = counts.find('-');
                    if (dash == std::string::npos) throw std::invalid_argument(line);
                    // "2-3" splits at the dash into first 2 and last 3.
                    fault.first = std::stoll(counts.substr(0, dash));
                    fault.last = std::stoll(counts.substr(dash + 1));
                }
                f.writeEio.push_back(fault);
            } else if (keyword == "slow") {
                std::string range;
                if (!(words >> range)) throw std::invalid_argument(line);
                SlowRange slow;
                slow.range = ParseByteRange(range);
                slow.bytesPerSecond = Number(words, line);
                if (slow.bytesPerSecond == 0) throw std::invalid_argument(line);
                f.slow.push_back(slow);
            } else if (keyword == "cache") {
                f.cache = Number(words, line);
            } else {
                throw std::invalid_argument(line);
            }
            std::string extra;
            if (words >> extra) throw std::invalid_argument(line);
        } catch (const std::logic_error&) {
            // The line is quoted as parsed, already without its comment.
            throw std::runtime_error("faultfs: cannot read the line \"" + line + "\"");
        }
    }
    // Number() gives no negative value, so a negative size means the directive was absent; "size
    // 0" passes.
    if (f.size < 0) throw std::runtime_error("faultfs: the image has no \"size\"");
    return f;
}

Medium::Medium(MediumFaults faults, int backing) : FFaults(std::move(faults)), FBacking(backing) {}

std::int64_t Medium::Read(char* buffer, std::int64_t offset, std::int64_t count) {
    if (offset >= FFaults.size) return 0;
    count = std::min(count, FFaults.size - offset);
    const std::int64_t end = offset + count;
    // The end is exclusive: with limbo-eio 12288, a read of 4096 at 8192 ends at 12288 and works,
    // one of 8192 there fails.
    if (FFaults.limboEio >= 0 && end > FFaults.limboEio) return -EIO;
    for (const ByteRange& bad : FFaults.eio)
        if (bad.Touches(offset, count)) return -EIO;
    // Splits the request at the limbo. With the limbo at 16.5 MiB, 1 MiB read at 16 MiB has its
    // first half stored. A request wholly past the limbo gets storedEnd == offset, so nothing is
    // asked of the backing file.
    const std::int64_t storedEnd = FFaults.limbo >= 0 ? std::clamp(FFaults.limbo, offset, end) : end;
    if (const int error = ReadStored(buffer, offset, storedEnd - offset); error != 0) return error;
    char* limbo = buffer + (storedEnd - offset);
    // Without a limbo storedEnd equals end, and the cases below fill zero bytes.
    switch (FFaults.limboReads) {
        case LimboReads::Zeros: std::memset(limbo, 0, static_cast<std::size_t>(end - storedEnd)); break;
        case LimboReads::Ones: std::memset(limbo, 0xFF, static_cast<std::size_t>(end - storedEnd)); break;
        case LimboReads::Stale: StaleBytes(limbo, storedEnd, end - storedEnd); break;
        case LimboReads::Last:
            for (std::int64_t at = storedEnd; at < end;) {  // a page's worth at a time
                const std::int64_t in = at % LastPageBytes, take = std::min(end - at, LastPageBytes - in);
                std::memcpy(limbo + (at - storedEnd), FLastPage.data() + in, static_cast<std::size_t>(take));
                at += take;
            }
            break;
    }
    // Has to come last, since the cached bytes replace both stored and limbo bytes.
    ReadFromCache(buffer, offset, count);
    return count;
}

std::int64_t Medium::Write(const char* buffer, std::int64_t offset, std::int64_t count) {
    if (offset >= FFaults.size) return count > 0 ? -ENOSPC : 0;
    count = std::min(count, FFaults.size - offset);
    const std::int64_t end = offset + count;
    if (FFaults.limboEio >= 0 && end > FFaults.limboEio) return -EIO;
    // The first write creates the counters at zero; later calls find the size unchanged and keep
    // the counts.
    FWritesSeen.resize(FFaults.writeEio.size());
    for (std::size_t i = 0; i < FFaults.writeEio.size(); ++i) {
        const MediumFaults::WriteFault& fault = FFaults.writeEio[i];
        if (!fault.range.Touches(offset, count)) continue;
        // Reads and writes elsewhere leave the count alone. A write refused by one fault returns
        // at once, so faults further down the list do not count it.
        const std::int64_t nth = ++FWritesSeen[i];
        if (nth >= fault.first && (fault.last < 0 || nth <= fault.last)) return -EIO;
    }
    const std::int64_t storedEnd = FFaults.limbo >= 0 ? std::clamp(FFaults.limbo, offset, end) : end;
    if (const int error = WriteStored(buffer, offset, storedEnd - offset); error != 0) return error;
    // At most the last 4096 bytes can survive, so the copy starts there, but not below the limbo.
    // With the limbo at 0, a write of 10000 to 16000 starts at 11904: 384 bytes go to place 3712,
    // then 3712 bytes to place 0.
    if (FFaults.limboReads == LimboReads::Last)
        for (std::int64_t at = std::max(storedEnd, end - LastPageBytes); at < end;) {
            const std::int64_t in = at % LastPageBytes, take = std::min(end - at, LastPageBytes - in);
            std::memcpy(FLastPage.data() + in, buffer + (at - offset), static_cast<std::size_t>(take));
            at += take;
        }
    Remember(buffer, offset, count);
    return count;
}

int Medium::ReadStored(char* buffer, std::int64_t offset, std::int64_t count) const {
    while (count > 0) {
        // With a wrap of 16 MiB, 1 MiB at 31.5 MiB becomes two pieces: half a MiB at 15.5 MiB,
        // then half a MiB at 0.
        const std::int64_t stored = FFaults.wrap > 0 ? offset % FFaults.wrap : offset;
        const std::int64_t piece = FFaults.wrap > 0 ? std::min(count, FFaults.wrap - stored) : count;
        std::int64_t done = 0;
        while (done < piece) {
            const ssize_t got = ::pread(FBacking, buffer + done, static_cast<std::size_t>(piece - done),
                                        static_cast<off_t>(stored + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -errno;
            if (got == 0) {  // past the end of the backing file: never written
                std::memset(buffer + done, 0, static_cast<std::size_t>(piece - done));
                // Leaves this piece alone: the next one may wrap round to a place that does hold
                // data.
                break;
            }
            done += got;
        }
        buffer += piece;
        offset += piece;
        count -= piece;
    }
    return 0;
}

// Cuts pieces as ReadStored() does, so a byte is found where it was put. A write longer than the
// wrap runs over its own start: with a wrap of 8, bytes 8 to 11 land on bytes 0 to 3.
int Medium::WriteStored(const char* buffer, std::int64_t offset, std::int64_t count) const {
    while (count > 0) {
        const std::int64_t stored = FFaults.wrap > 0 ? offset % FFaults.wrap : offset;
        const std::int64_t piece = FFaults.wrap > 0 ? std::min(count, FFaults.wrap - stored) : count;
        std::int64_t done = 0;
        while (done < piece) {
            const ssize_t put = ::pwrite(FBacking, buffer + done, static_cast<std::size_t>(piece - done),
                                         static_cast<off_t>(stored + done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return -errno;
            done += put;
        }
        buffer += piece;
        offset += piece;
        count -= piece;
    }
    return 0;
}

// Keeps writes in order of arrival, without merging: a place written twice takes room twice until
// the older copy leaves.
void Medium::Remember(const char* buffer, std::int64_t offset, std::int64_t count) {
    if (FFaults.cache <= 0 || count <= 0) return;
    if (count >= FFaults.cache) {  // this write alone fills the cache: its end stays
        FCache.clear();
        FCached = 0;
        // With a cache of 1000, a write of 1500 at 0 keeps bytes 500 to 1499.
        buffer += count - FFaults.cache;
        offset += count - FFaults.cache;
        count = FFaults.cache;
    }
    FCache.push_back({offset, std::string(buffer, static_cast<std::size_t>(count))});
    FCached += count;
    while (FCached > FFaults.cache) {  // the oldest bytes leave first
        Extent& oldest = FCache.front();
        const std::int64_t excess = FCached - FFaults.cache;
        if (excess >= static_cast<std::int64_t>(oldest.bytes.size())) {
            FCached -= static_cast<std::int64_t>(oldest.bytes.size());
            FCache.pop_front();
        } else {
            oldest.bytes.erase(0, static_cast<std::size_t>(excess));
            // The offset moves with the cut, so the remaining bytes still answer for their own
            // places.
            oldest.offset += excess;
            FCached -= excess;
        }
    }
}

void Medium::ReadFromCache(char* buffer, std::int64_t offset, std::int64_t count) const {
    for (const Extent& extent : FCache) {  // the newest last, over the older
        // The overlap of request and extent: a read of 50 at 100 over an extent of 100 at 120
        // copies 120 to 150, to buffer + 20.
        const std::int64_t from = std::max(offset, extent.offset);
        const std::int64_t to = std::min(offset + count, extent.offset + static_cast<std::int64_t>(extent.bytes.size()));
        if (from < to)
            std::memcpy(buffer + (from - offset), extent.bytes.data() + (from - extent.offset),
                        static_cast<std::size_t>(to - from));
    }
}

void Medium::StaleBytes(char* buffer, std::int64_t offset, std::int64_t count) {
    std::int64_t word = offset / 8;
    // The content depends on the offset alone, so a range reads the same however it is cut. Offset
    // 13 is word 1 with 5 bytes skipped, which leaves 3 to take from it.
    std::int64_t skip = offset % 8;  // bytes of the first word before `offset`
    while (count > 0) {
        // A well-mixed value for each 8-byte word of the stale content.
        const std::uint64_t value = utils::Mix64(static_cast<std::uint64_t>(word) + utils::GoldenStep);
        char bytes[8];
        std::memcpy(bytes, &value, sizeof bytes);
        const std::int64_t take = std::min<std::int64_t>(count, 8 - skip);
        std::memcpy(buffer, bytes + skip, static_cast<std::size_t>(take));
        buffer += take;
        count -= take;
        skip = 0;
        ++word;
    }
}

}  // namespace faultfs
