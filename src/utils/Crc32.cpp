#include "utils/Crc32.h"

#include <array>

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

// Little-endian whatever the host, as the CRC reads its bytes; compilers make it one load.
constexpr std::uint32_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (; length >= 8; bytes += 8, length -= 8) {
        const std::uint32_t low = Word(bytes) ^ crc;
        const std::uint32_t high = Word(bytes + 4);
        crc = Tables[7][low & 0xFFU] ^ Tables[6][(low >> 8) & 0xFFU] ^ Tables[5][(low >> 16) & 0xFFU] ^
              Tables[4][low >> 24] ^ Tables[3][high & 0xFFU] ^ Tables[2][(high >> 8) & 0xFFU] ^
              Tables[1][(high >> 16) & 0xFFU] ^ Tables[0][high >> 24];
    }
    for (; length > 0; ++bytes, --length) crc = Tables[0][(crc ^ *bytes) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

}  // namespace utils
