// The journal's seal: the standard check value, and the same CRC whatever the
// length, the alignment and the pieces a stretch is sealed in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "utils/Crc32.h"

namespace {

// A byte at a time, as the CRC is defined.
std::uint32_t ByteWise(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(Crc32, KnownValues) {
    const std::string_view check = "123456789";
    EXPECT_EQ(utils::Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926U);
    EXPECT_EQ(utils::Crc32(nullptr, 0), 0U);
    const std::vector<std::uint8_t> zeros(4096, 0);
    EXPECT_EQ(utils::Crc32(zeros.data(), zeros.size()), ByteWise(zeros.data(), zeros.size()));
}

TEST(Crc32, EveryLengthAlignmentAndSplitAgreesWithTheDefinition) {
    std::vector<std::uint8_t> bytes(300);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>((state = state * 1103515245U + 12345U) >> 24);
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t length = 0; start + length <= bytes.size(); length += 7) {
            const std::uint8_t* from = bytes.data() + start;
            const std::uint32_t expected = ByteWise(from, length);
            ASSERT_EQ(utils::Crc32(from, length), expected) << start << " " << length;
            const std::size_t split = length / 3;
            ASSERT_EQ(utils::Crc32(from + split, length - split, utils::Crc32(from, split)), expected)
                << start << " " << length << " in two pieces";
        }
}

}  // namespace
