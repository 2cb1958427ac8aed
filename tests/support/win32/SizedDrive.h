#pragma once
// The drive of known size that the Windows test pass maps to an empty tmpfs
// of its own (scripts/test-windows.sh): its root in DISKTEST_SIZED_DRIVE
// ("T:\"), its size in bytes in DISKTEST_SIZED_DRIVE_BYTES.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace testsupport {

struct SizedDrive {
    std::string root;
    std::int64_t bytes = 0;

    static SizedDrive FromEnvironment() {
        SizedDrive drive;
        const char* root = std::getenv("DISKTEST_SIZED_DRIVE");
        const char* bytes = std::getenv("DISKTEST_SIZED_DRIVE_BYTES");
        if (root != nullptr && bytes != nullptr) {
            drive.root = root;
            drive.bytes = std::strtoll(bytes, nullptr, 10);
        }
        return drive;
    }
    bool Present() const { return !root.empty() && bytes > 0; }
};

}  // namespace testsupport

// Skips the calling test, saying why, when no sized drive was mapped.
#define SKIP_UNLESS_SIZED_DRIVE(drive)                                                            \
    if (!(drive).Present())                                                                       \
    GTEST_SKIP() << "no drive of known size mapped: DISKTEST_SIZED_DRIVE and "                     \
                    "DISKTEST_SIZED_DRIVE_BYTES are set by scripts/test-windows.sh (needs root to " \
                    "mount its tmpfs)"
