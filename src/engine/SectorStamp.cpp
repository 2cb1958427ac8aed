#include "engine/SectorStamp.h"

#include <cstring>
#include <random>

#include "utils/Mix64.h"

namespace engine {

namespace {

constexpr std::size_t WordsPerSector = SectorSize / 8;

std::uint64_t Word(const std::uint8_t* bytes, std::size_t index) {
    std::uint64_t word;
    std::memcpy(&word, bytes + index * 8, 8);
    return word;
}

}  // namespace

TSectorStamp::TSectorStamp(std::uint64_t key) : FKey(key) {
    std::uint64_t state = key;
    for (std::uint64_t& word : FPattern) word = utils::Mix64(state += utils::GoldenStep);
}

std::uint64_t TSectorStamp::NewKey() {
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
}

// Each sector: its offset, the key, then the pattern of the run xor a word
// made from the offset: a few cycles per word, so the check keeps up with the medium.
std::uint64_t TSectorStamp::Noise(std::uint64_t offset) const { return utils::Mix64(offset ^ FKey); }

void TSectorStamp::Stamp(std::uint8_t* bytes, std::int64_t length, std::int64_t offset) const {
    for (std::int64_t done = 0; done + SectorSize <= length; done += SectorSize) {
        std::uint8_t* sector = bytes + done;
        const auto position = static_cast<std::uint64_t>(offset + done);
        const std::uint64_t noise = Noise(position);
        std::memcpy(sector, &position, 8);
        std::memcpy(sector + 8, &FKey, 8);
        // Two words a step, so that the compiler moves them as one vector.
        for (std::size_t i = 2; i < WordsPerSector; i += 2) {
            const std::uint64_t pair[2] = {FPattern[i] ^ noise, FPattern[i + 1] ^ noise};
            std::memcpy(sector + i * 8, pair, 16);
        }
    }
}

bool TSectorStamp::Holds(const std::uint8_t* sector, std::int64_t offset) const {
    const auto position = static_cast<std::uint64_t>(offset);
    const std::uint64_t noise = Noise(position);
    std::uint64_t difference = (Word(sector, 0) ^ position) | (Word(sector, 1) ^ FKey);
    for (std::size_t i = 2; i < WordsPerSector; ++i) difference |= Word(sector, i) ^ FPattern[i] ^ noise;
    return difference == 0;
}

std::int64_t TSectorStamp::StampedOffset(const std::uint8_t* sector) const {
    if (Word(sector, 1) != FKey) return -1;
    const std::uint64_t position = Word(sector, 0);
    if (position % SectorSize != 0 || position > static_cast<std::uint64_t>(INT64_MAX)) return -1;
    return Holds(sector, static_cast<std::int64_t>(position)) ? static_cast<std::int64_t>(position) : -1;
}

}  // namespace engine
