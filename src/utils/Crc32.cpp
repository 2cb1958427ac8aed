#include "utils/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace utils {

namespace {

using TCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table k gives the CRC of a byte followed by k zero bytes: eight lookups fold
// eight bytes at once (slicing by 8).
constexpr TCrcTables MakeTables() {
    TCrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFFU];
    return tables;
}

constexpr TCrcTables Tables = MakeTables();

// Eight bytes in the order the CRC reads them: one load on a little-endian host.
std::uint64_t Word(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((word >> (8 * i)) & 0xFFU);
        word = swapped;
    }
    return word;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (; length >= 8; bytes += 8, length -= 8) {
        const std::uint64_t word = Word(bytes);
        const auto low = static_cast<std::uint32_t>(word) ^ crc;
        const auto high = static_cast<std::uint32_t>(word >> 32);
        crc = Tables[7][low & 0xFFU] ^ Tables[6][(low >> 8) & 0xFFU] ^ Tables[5][(low >> 16) & 0xFFU] ^
              Tables[4][low >> 24] ^ Tables[3][high & 0xFFU] ^ Tables[2][(high >> 8) & 0xFFU] ^
              Tables[1][(high >> 16) & 0xFFU] ^ Tables[0][high >> 24];
    }
    for (; length > 0; ++bytes, --length) crc = Tables[0][(crc ^ *bytes) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

}  // namespace utils
