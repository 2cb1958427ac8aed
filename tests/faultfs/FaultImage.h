#pragma once
// The model of the faulty block image: one file of a claimed size whose bytes
// live in a sparse backing file, with the faults of counterfeit and failing
// drives. No FUSE here: the daemon (ImageDaemon.cpp) turns requests into calls
// of this class.
//
// Description, one directive a line ('#' starts a comment; sizes and offsets in bytes):
//   size <bytes>               the size the image claims (required)
//   wrap <bytes>               the medium keeps only this many bytes: the byte at offset o is
//                              stored at o % bytes, over what was there
//   limbo <bytes> [zeros|ff|stale|last]  writes from this offset on vanish; reads there give zeros
//                              (the default), bytes 0xFF, stale data (a fixed pseudo-random
//                              pattern, the same at every read, as an old content), or the last
//                              data written past it: one 4 KiB page, each byte at its place in
//                              the page (a fake that keeps a single page past its capacity)
//   limbo-eio <bytes>          reads and writes that reach this offset or past it fail (EIO)
//   eio <offset>+<length>      reads that touch this range fail (EIO); writes there succeed
//   write-eio <offset>+<length> [<first>-<last>]  writes that touch this range fail (EIO): every one,
//                              or only the first-th to the last-th of those writes (counted from 1),
//                              as a sector that stops taking writes and is later mended
//   slow <offset>+<length> <bytes-per-second>  reads and writes over this range go at this rate
//   cache <bytes>              the most recent writes, up to this many bytes, are read back from
//                              a cache, whatever the medium below kept of them (a fake's RAM)
// `eio` and `slow` may be given several times. A request that fails, fails whole.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "faultfs/FaultRanges.h"

namespace faultfs {

enum class LimboReads { Zeros, Ones, Stale, Last };

struct MediumFaults {
    std::int64_t size = -1;
    std::int64_t wrap = -1;
    std::int64_t limbo = -1;
    LimboReads limboReads = LimboReads::Zeros;
    std::int64_t limboEio = -1;
    std::vector<ByteRange> eio;
    struct WriteFault {
        ByteRange range;
        std::int64_t first = 1;
        std::int64_t last = -1;  // -1: every write from the first on
    };
    std::vector<WriteFault> writeEio;
    std::vector<SlowRange> slow;
    std::int64_t cache = 0;
};

class Medium {
public:
    // Throws std::runtime_error with the line at fault.
    static MediumFaults Parse(const std::string& description);

    // `backing`: a file descriptor open for reading and writing, kept by the caller.
    Medium(MediumFaults faults, int backing);

    const MediumFaults& Faults() const { return FFaults; }

    // Bytes served (possibly fewer than asked at the end of the image), or a negative errno.
    // Not thread-safe: the caller serializes them.
    std::int64_t Read(char* buffer, std::int64_t offset, std::int64_t count);
    std::int64_t Write(const char* buffer, std::int64_t offset, std::int64_t count);

    // The stale content past the limbo, as it reads.
    static void StaleBytes(char* buffer, std::int64_t offset, std::int64_t count);

private:
    static constexpr std::int64_t LastPageBytes = 4096;
    struct Extent {
        std::int64_t offset;
        std::string bytes;
    };
    // The part below the limbo, where the medium really stores, wrapped.
    int ReadStored(char* buffer, std::int64_t offset, std::int64_t count) const;
    int WriteStored(const char* buffer, std::int64_t offset, std::int64_t count) const;
    void Remember(const char* buffer, std::int64_t offset, std::int64_t count);
    void ReadFromCache(char* buffer, std::int64_t offset, std::int64_t count) const;

    MediumFaults FFaults;
    std::vector<std::int64_t> FWritesSeen;  // per write-eio fault: the writes that touched its range so far
    int FBacking;
    std::deque<Extent> FCache;  // oldest first
    std::string FLastPage = std::string(LastPageBytes, '\0');  // LimboReads::Last: what was written past the limbo
    std::int64_t FCached = 0;
};

}  // namespace faultfs
