#pragma once
// What each probed place held when read back, and what the places together
// say of the device. Pure.
#include <cstdint>
#include <vector>

#include "engine/SectorStamp.h"

namespace engine {

enum class TPlaceState {
    Kept,         // every sector holds its own stamp
    Overwritten,  // a sector holds the stamp this run wrote at another offset: two addresses, one spot
    Lost,         // anything else: zeros, 0xFF, older data, altered bytes
    Unreadable,   // the read (or the write) failed
};

// What lost sectors held instead, for the verdict's words.
enum class TLostContent { None, Zeros, Ones, OtherData, Errors, Mixed };

struct TPlaceResult {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    TPlaceState state = TPlaceState::Kept;
    // Overwritten: how far the offset whose stamp was found lies from the sector that held it.
    std::int64_t aliasDistance = 0;
    TLostContent lost = TLostContent::None;
    std::int64_t End() const { return offset + length; }
};

// `bytes`: the place read back, `length` a multiple of SectorSize, `offset` where it lies on the device.
TPlaceResult JudgePlace(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset);

enum class TProbeVerdict {
    Authentic,    // every place kept: the device holds what it claims
    Wraps,        // counterfeit: its addresses wrap, the distance gives the real capacity
    LosesWrites,  // counterfeit: what is written past its real capacity is lost
    Failing,      // places below others that were kept could not be read or lost their data
};

struct TProbeFinding {
    TProbeVerdict verdict = TProbeVerdict::Authentic;
    std::int64_t capacity = 0;     // bytes the device really keeps (from its start)
    TLostContent lost = TLostContent::None;  // LosesWrites: what the lost places held
    // LosesWrites: the end of the last place kept and of the first lost; the boundary lies between.
    std::int64_t keptEnd = 0;
    std::int64_t lostEnd = 0;
};

// `places`: every place read back, in any order; `claimed`: the device's size.
TProbeFinding JudgeDevice(std::vector<TPlaceResult> places, std::int64_t claimed);

}  // namespace engine
