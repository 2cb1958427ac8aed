// What Windows answers about a disk, read from the answer's bytes: built and
// run on every host, since the parsing needs no Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/StorageDescriptors.h"

namespace {

// Stores the value low byte first, whatever the host's own order: 4096 (0x1000) becomes 00 10 00
// 00. The caller must have sized the vector to at least at + 4, as the indexing checks nothing.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A device descriptor as the system lays it out: the fixed part, then the strings.
std::vector<std::uint8_t> DeviceDescriptor(bool removable, std::uint32_t bus, const std::string& vendor,
                                           const std::string& product, const std::string& serial) {
    // The fixed part takes 40 bytes, so the first string starts at offset 40; fields not set below
    // stay zero.
    std::vector<std::uint8_t> bytes(40, 0);
    // Appends a zero-terminated string and returns its offset, or 0 for an absent one. "SanDisk "
    // (8 characters) goes to 40 with its zero at 48, so the product starts at 49.
    const auto put = [&bytes](const std::string& text) -> std::uint32_t {
        if (text.empty()) return 0;
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    };
    bytes[10] = removable ? 1 : 0;
    // put may reallocate the vector, but it has returned before PutU32 indexes the bytes.
    PutU32(bytes, 12, put(vendor));
    PutU32(bytes, 16, put(product));
    PutU32(bytes, 24, put(serial));
    PutU32(bytes, 28, bus);
    PutU32(bytes, 0, 1);
    // Set after the strings are in, because the length covers them too.
    PutU32(bytes, 4, static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

TEST(StorageDescriptors, ReadsTheDeviceDescriptor) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string vendor, product, serial, transport;
        bool removable;
    };
    std::vector<std::uint8_t> noSerial = DeviceDescriptor(false, 0x0B, "", "ST2000DM008-2FR102", "");
    PutU32(noSerial, 24, 0xFFFFFFFFu);  // "none", as some drivers say it
    // The serial takes 12 characters and a zero; losing 3 bytes leaves "60A44C3FAC" with no
    // terminator. The case expects an empty serial, not this shortened one, while vendor and
    // product stay readable.
    std::vector<std::uint8_t> cut = DeviceDescriptor(true, 0x07, "Kingston", "DataTraveler 3.0", "60A44C3FACC9");
    cut.resize(cut.size() - 3);  // the serial's end and its zero lost
    // The stated length follows the cut, so only the missing zero tells that the string is
    // incomplete.
    PutU32(cut, 4, static_cast<std::uint32_t>(cut.size()));
    // Blanks around the strings are expected to be trimmed, and a bus without a name here, such as
    // 0x08, to give an empty transport.
    const Case cases[] = {
        {"a USB stick", DeviceDescriptor(true, 0x07, "SanDisk ", "Cruzer Blade    ", "  4C530001"), "SanDisk",
         "Cruzer Blade", "4C530001", "usb", true},
        {"an NVMe disk", DeviceDescriptor(false, 0x11, "", "Samsung SSD 980", "0025_38B5"), "", "Samsung SSD 980",
         "0025_38B5", "nvme", false},
        {"a SATA disk without serial", noSerial, "", "ST2000DM008-2FR102", "", "ata", false},
        {"a mounted disk image", DeviceDescriptor(false, 0x0F, "Msft", "Virtual Disk", ""), "Msft", "Virtual Disk", "",
         "loop", false},
        {"an SD card", DeviceDescriptor(true, 0x0C, "", "SD Card", ""), "", "SD Card", "", "mmc", true},
        {"a RAID volume", DeviceDescriptor(false, 0x08, "", "Volume", ""), "", "Volume", "", "", false},
        {"a string cut short", cut, "Kingston", "DataTraveler 3.0", "", "usb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = platform::ParseStorageDeviceDescriptor(c.bytes);
        // Ends the whole test on failure, since the lines below dereference the optional.
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->vendor, c.vendor);
        EXPECT_EQ(facts->product, c.product);
        EXPECT_EQ(facts->serial, c.serial);
        EXPECT_EQ(facts->transport, c.transport);
        EXPECT_EQ(facts->removable, c.removable);
    }
    // Twenty bytes stop short of the serial's offset at 24 and the bus at 28.
    EXPECT_FALSE(platform::ParseStorageDeviceDescriptor(std::vector<std::uint8_t>(20, 0)).has_value());
}

TEST(StorageDescriptors, ReadsTheSectorSizes) {
    std::vector<std::uint8_t> bytes(28, 0);
    PutU32(bytes, 4, 28);
    PutU32(bytes, 16, 512);
    PutU32(bytes, 20, 4096);
    auto sizes = platform::ParseAccessAlignmentDescriptor(bytes);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->logical, 512);
    EXPECT_EQ(sizes->physical, 4096);
    PutU32(bytes, 20, 0);  // no physical size given: the logical one
    sizes = platform::ParseAccessAlignmentDescriptor(bytes);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(sizes->physical, 512);
    // With both sizes zero there is no logical size left to fall back on.
    PutU32(bytes, 16, 0);
    EXPECT_FALSE(platform::ParseAccessAlignmentDescriptor(bytes).has_value());
    EXPECT_FALSE(platform::ParseAccessAlignmentDescriptor(std::vector<std::uint8_t>(27, 0)).has_value());
}

}  // namespace
