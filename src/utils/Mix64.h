#pragma once
// splitmix64: a bijection of 64-bit words that mixes every bit, and the step
// of its sequence. Cheap enough for a per-sector pattern; not for secrets.
#include <cstdint>

namespace utils {

inline constexpr std::uint64_t GoldenStep = 0x9E3779B97F4A7C15ULL;

constexpr std::uint64_t Mix64(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace utils
