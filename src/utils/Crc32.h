#pragma once
// The CRC-32 of zip and Ethernet (reflected polynomial 0xEDB88320), eight bytes
// a step: the probe's journal seals every byte it saves with it, and a byte at
// a time took most of a probe's processor time.
#include <cstddef>
#include <cstdint>

namespace utils {

// `crc` is the CRC of the bytes before these (0 to start), so that a long
// stretch can be sealed in pieces.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc = 0);

}  // namespace utils
