#pragma once
// One run of one cell: requests of one size kept `depth` at a time in the
// system's queue, each timed from its sending to its completion, until the run's
// time is up (or, for the test file's preparation, until every request is
// sent). The queue has two slots for each request in flight: the next request
// is ready in the second while the first's completion is checked, so that the
// checks never leave the device waiting. Every write carries the run's stamp
// at its offset; with a check, every sector read is compared with it.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/SectorStamp.h"
#include "engine/performance/LatencyHistogram.h"

namespace platform {
class TIoQueue;
}

namespace engine {

// Where the requests of a run go: in order, from a place to the span's end and
// round again, or at random places aligned to their size.
class TOffsets {
public:
    TOffsets(bool sequential, std::int64_t blockBytes, std::int64_t span, std::uint64_t seed);
    std::int64_t Next();

private:
    bool FSequential;
    std::int64_t FBlock;
    std::int64_t FBlocks;
    std::int64_t FNext = 0;
    std::uint64_t FState;
};

struct TRunPlan {
    bool write = false;
    int depth = 1;
    std::int64_t blockBytes = 4096;
    std::int64_t nanoseconds = -1;  // the run's length; -1: until `requests` are sent
    std::int64_t requests = -1;     // -1: as many as its time allows
    const TSectorStamp* stamp = nullptr;  // writes are stamped with it; null: nothing is written
    bool checkReads = false;
};

enum class TRunEnd { Done, Stopped, Failed, DeviceGone, NoAnswer };

struct TRunResult {
    TRunEnd end = TRunEnd::Done;
    std::int64_t bytes = 0;
    std::int64_t operations = 0;
    std::int64_t nanoseconds = 0;  // from the first sending to the last completion
    TLatencyHistogram latencies;
    std::int64_t wrongSectors = 0;
    std::int64_t firstWrongOffset = -1;
    std::int64_t firstWrongHolds = -1;  // whose offset's data it held; -1 none of this run's
    int error = 0;                      // the system's error number, for Failed and DeviceGone
    std::int64_t errorOffset = -1;
    std::int64_t shortBytes = -1;       // a transfer that moved less than asked: what it moved
};

struct TRunHooks {
    std::function<std::int64_t()> clock;    // nanoseconds of a steady clock
    std::function<bool()> stopRequested;
    std::function<void(std::int64_t bytes)> progress;  // the bytes done so far; may be empty
    std::int64_t patienceNanoseconds = 20'000'000'000;  // with nothing ending for this long, the device has stopped answering
};

// Runs on `queue` (2 x depth slots of blockBytes). Raises platform::Exception
// when the queue itself fails.
TRunResult RunQueued(platform::TIoQueue& queue, const TRunPlan& plan, TOffsets& offsets, const TRunHooks& hooks);

}  // namespace engine
