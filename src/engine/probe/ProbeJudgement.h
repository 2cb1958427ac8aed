#pragma once
// What each probed place held when read back, and what the places and the
// filler's reads together say of the device. Pure.
//
// A read is searched for this run's stamps wherever they lie: a drive that
// wraps at a byte count that is no multiple of a sector moves them off the
// sectors' bounds. A wrap is told only when one capacity C explains every
// stamp the first round found: replaying its places' writes on a medium that
// stores offset o at o mod C gives, at each address, the stamp read there. A
// drive that shows stamps where no such wrap puts them (the last data written
// past its capacity, say) loses what is written there.
#include <cstdint>
#include <vector>

#include "engine/SectorStamp.h"

namespace engine {

enum class TPlaceState {
    Kept,         // every sector holds its own stamp
    Overwritten,  // this run's stamp of another offset: two addresses, one spot
    Lost,         // none of this run's stamps: zeros, 0xFF, older data, altered bytes
    Unreadable,   // the read (or the write) failed
};

// What lost sectors held instead, for the verdict's words.
enum class TLostContent { None, Zeros, Ones, OtherData, RecentData, Errors, Mixed };

// Consecutive sectors of a read that hold this run's stamps, as written for
// consecutive offsets: the first one found at `at` on the device, written for `of`.
struct TStampRun {
    std::int64_t at = 0;
    std::int64_t of = 0;
    std::int64_t sectors = 0;
    int round = 1;
    bool Own() const { return at == of; }
};

struct TPlaceResult {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    TPlaceState state = TPlaceState::Kept;
    // Overwritten: how far the address that showed another offset's stamp lies from that offset.
    std::int64_t aliasDistance = 0;
    // What its sectors that hold none of this run's stamps held (None when each holds one).
    TLostContent lost = TLostContent::None;
    int round = 1;
    bool written = true;  // false: its content could not be read, so it was never written
    std::int64_t End() const { return offset + length; }
};

// Appends the runs of this run's stamps that `bytes` (read at `offset`) hold, wherever they lie.
void FindStampRuns(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset,
                   std::vector<TStampRun>& runs);

// `bytes`: the place read back, `length` a multiple of SectorSize, `offset` where it lies on the device.
// Its runs are appended to `runs` when given.
TPlaceResult JudgePlace(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset,
                        std::vector<TStampRun>* runs = nullptr);

enum class TProbeVerdict {
    Authentic,    // every place kept: the device holds what it claims
    Wraps,        // counterfeit: its addresses wrap, the distance gives the real capacity
    LosesWrites,  // counterfeit: what is written past its real capacity is lost
    Failing,      // places below others that were kept could not be read or lost their data
};

struct TProbeFinding {
    TProbeVerdict verdict = TProbeVerdict::Authentic;
    std::int64_t capacity = 0;     // bytes the device really keeps (from its start)
    TLostContent lost = TLostContent::None;  // LosesWrites, Failing: what the lost places held
    // LosesWrites, Failing: the end of the last place kept and of the first lost; the boundary lies between.
    std::int64_t keptEnd = 0;
    std::int64_t lostEnd = 0;
    std::int64_t lostPlace = -1;  // the first lost place, when it was written; -1 otherwise
};

// `places`: every place read back, in any order (the first round's written
// ones written in ascending order, before anything was read); `runs`: every
// run of stamps that the places and the filler showed; `claimed`: the device's size.
TProbeFinding JudgeDevice(std::vector<TPlaceResult> places, const std::vector<TStampRun>& runs, std::int64_t claimed);

}  // namespace engine
