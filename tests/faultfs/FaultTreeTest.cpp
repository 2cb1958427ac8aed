// The file tree's drive faults on created files, through the kernel: a limbo
// that loses what is written past it, a slow range that keeps only its own
// requests waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "faultfs/FaultFsMount.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

using Clock = std::chrono::steady_clock;

#define MOUNT_OR_SKIP(mount, description)         \
    testsupport::FaultFsMount mount(description); \
    if (!mount.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << mount.Why()

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(FaultTree, LimboLosesWhatCreatedFilesHoldPastIt) {
    MOUNT_OR_SKIP(drive, "limbo " + std::to_string(MiB) + "\n");
    // The first file lies on the drive from offset 0, the second after it: wholly in the limbo.
    const std::string first(static_cast<std::size_t>(MiB + MiB / 2), '\xAB');
    ASSERT_TRUE(WriteWhole(drive / "first", first));
    ASSERT_TRUE(WriteWhole(drive / "second", std::string(4096, '\xCD')));

    EXPECT_TRUE(ReadWhole(drive / "first") ==
                std::string(static_cast<std::size_t>(MiB), '\xAB') + std::string(static_cast<std::size_t>(MiB / 2), '\0'));
    EXPECT_TRUE(ReadWhole(drive / "second") == std::string(4096, '\0'));
}

TEST(FaultTree, SlowRangeKeepsItsRequestsWaitingAndNoOther) {
    // The first 64 KiB of the drive go at 64 KiB/s: one write request of a second.
    MOUNT_OR_SKIP(drive, "file served 4096\nslow 0+65536 65536\n");
    const std::string bytes(65536, 'x');
    double writeSeconds = 0;
    std::thread writer([&] {
        const auto start = Clock::now();
        EXPECT_TRUE(WriteWhole(drive / "slow", bytes));
        writeSeconds = SecondsSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    EXPECT_EQ(ReadWhole(drive / "served").size(), 4096u);
    const double otherSeconds = SecondsSince(start);
    writer.join();

    EXPECT_GE(writeSeconds, 0.8);
    EXPECT_LT(writeSeconds, 6.0);
    EXPECT_LT(otherSeconds, 0.5) << "another file waited for the slow write";
    const auto readStart = Clock::now();
    EXPECT_TRUE(ReadWhole(drive / "slow") == bytes);
    EXPECT_GE(SecondsSince(readStart), 0.8);
}

}  // namespace
