#pragma once
// What Windows answers about a disk (IOCTL_STORAGE_QUERY_PROPERTY), read from
// the answer's bytes: the device descriptor (vendor, product, serial, bus,
// removable) and the access alignment descriptor (sector sizes). Pure and
// built on every system, so that the parsing is tested where the tests run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

struct TStorageDeviceFacts {
    std::string vendor;
    std::string product;
    std::string serial;
    std::string transport;  // as TDeviceInfo::transport: "usb", "ata", "nvme", "mmc", "loop" or "" (Windows names no virtio bus)
    bool removable = false;
};

struct TSectorSizes {
    std::int64_t logical = 0;
    std::int64_t physical = 0;
};

// The device descriptor (STORAGE_DEVICE_DESCRIPTOR); nothing when the bytes
// are too short for its fixed part. Strings at offsets past the end, or
// without their closing zero, are left empty; their spaces are trimmed.
std::optional<TStorageDeviceFacts> ParseStorageDeviceDescriptor(std::span<const std::uint8_t> bytes);

// The access alignment descriptor (STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR);
// nothing when it is too short or gives a size of zero.
std::optional<TSectorSizes> ParseAccessAlignmentDescriptor(std::span<const std::uint8_t> bytes);

// The transport named by a STORAGE_BUS_TYPE value.
std::string TransportOfBusType(std::uint32_t busType);

}  // namespace platform
