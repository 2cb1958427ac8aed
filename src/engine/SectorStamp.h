#pragma once
// The data that the checked free-space test writes: every 512-byte sector
// carries its offset in the test, the run's key, and pseudo-random bytes made
// from both. No two sectors of a run are alike, so a drive that stores a write
// over earlier data (a counterfeit's wrap) or returns altered bytes is caught
// when the sector is read back, and a drive that compresses gains nothing.
#include <array>
#include <cstdint>

namespace engine {

inline constexpr std::int64_t SectorSize = 512;

class TSectorStamp {
public:
    explicit TSectorStamp(std::uint64_t key);
    // A key drawn afresh, for one run.
    static std::uint64_t NewKey();

    // Stamps the whole sectors of `bytes` (length a multiple of SectorSize),
    // the first of which lies at `offset` in the test.
    void Stamp(std::uint8_t* bytes, std::int64_t length, std::int64_t offset) const;
    // True when the sector holds exactly what Stamp put at `offset`.
    bool Holds(const std::uint8_t* sector, std::int64_t offset) const;
    // The offset whose stamp the sector holds intact, or -1 when it holds none of this run's.
    std::int64_t StampedOffset(const std::uint8_t* sector) const;

private:
    std::uint64_t Noise(std::uint64_t offset) const;

    std::uint64_t FKey;
    std::array<std::uint64_t, SectorSize / 8> FPattern;  // words 0 and 1 hold the offset and the key
};

}  // namespace engine
