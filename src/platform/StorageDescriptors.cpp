#include "platform/StorageDescriptors.h"

#include <algorithm>

namespace platform {

namespace {

// Little-endian, as Windows lays its structures out on every machine it runs on.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The zero-ended string at `offset` (0: none), within the descriptor's `size` bytes.
std::string StringAt(std::span<const std::uint8_t> bytes, std::uint32_t offset, std::size_t size) {
    if (offset == 0 || offset >= size) return {};
    std::string text;
    for (std::size_t i = offset; i < size; ++i) {
        if (bytes[i] == 0) return Trimmed(text);
        text.push_back(static_cast<char>(bytes[i]));
    }
    return {};
}

}  // namespace

std::string TransportOfBusType(std::uint32_t busType) {
    switch (busType) {
        case 0x02:                     // Atapi
        case 0x03:                     // Ata
        case 0x0B: return "ata";       // Sata
        case 0x07: return "usb";
        case 0x0C:                     // Sd
        case 0x0D: return "mmc";       // Mmc
        case 0x0F: return "loop";      // FileBackedVirtual: a mounted disk image
        case 0x11: return "nvme";
        default: return {};
    }
}

std::optional<TStorageDeviceFacts> ParseStorageDeviceDescriptor(std::span<const std::uint8_t> bytes) {
    // Version, Size, DeviceType, DeviceTypeModifier, RemovableMedia, CommandQueueing,
    // then the offsets of vendor, product, revision, serial, and the bus type.
    constexpr std::size_t FixedPart = 36;
    if (bytes.size() < FixedPart) return std::nullopt;
    const std::size_t size = std::min<std::size_t>(bytes.size(), U32At(bytes, 4));
    if (size < FixedPart) return std::nullopt;
    TStorageDeviceFacts facts;
    facts.removable = bytes[10] != 0;
    facts.vendor = StringAt(bytes, U32At(bytes, 12), size);
    facts.product = StringAt(bytes, U32At(bytes, 16), size);
    // The serial's offset is 0xFFFFFFFF on devices that have none: past the end.
    facts.serial = StringAt(bytes, U32At(bytes, 24), size);
    facts.transport = TransportOfBusType(U32At(bytes, 28));
    return facts;
}

std::optional<TSectorSizes> ParseAccessAlignmentDescriptor(std::span<const std::uint8_t> bytes) {
    // Version, Size, BytesPerCacheLine, BytesOffsetForCacheAlignment,
    // BytesPerLogicalSector, BytesPerPhysicalSector, BytesOffsetForSectorAlignment.
    constexpr std::size_t FixedPart = 28;
    if (bytes.size() < FixedPart || U32At(bytes, 4) < FixedPart) return std::nullopt;
    TSectorSizes sizes{U32At(bytes, 16), U32At(bytes, 20)};
    if (sizes.logical == 0) return std::nullopt;
    if (sizes.physical < sizes.logical) sizes.physical = sizes.logical;
    return sizes;
}

}  // namespace platform
