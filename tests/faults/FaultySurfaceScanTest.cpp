// The surface scan on a faulty block image (tests/faultfs) attached to a loop
// device with direct I/O: unreadable runs told to the byte, slow ranges found,
// a device that vanishes, a stop, and never a byte written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

#include "engine/surface/SurfaceScan.h"
#include "faultfs/FaultImageMount.h"
#include "faultfs/ImageContent.h"

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

using Clock = std::chrono::steady_clock;

std::string Size(std::int64_t bytes) { return std::to_string(bytes); }

// Everything the scan tells, kept as it comes.
class Recorder : public engine::TEventHandler {
public:
    std::function<bool(const Recorder&)> stopWhen = [](const Recorder&) { return false; };
    std::function<void(const engine::TSurfaceRegion&)> onRegion = [](const engine::TSurfaceRegion&) {};

    bool StopRequested() const override { return stopWhen(*this); }
    void SurfaceOpened(const engine::TSurfaceFacts& facts) override {
        size = facts.size;
        logical = facts.logicalSector;
    }
    void SurfaceRegion(const engine::TSurfaceRegion& region) override {
        regions.push_back(region);
        onRegion(region);
    }
    void ErrorLine(std::string_view context, std::string_view message) override {
        lines.push_back("[Erreur] " + std::string(context) + ": " + std::string(message));
    }
    void TestEnded(engine::TTestId, engine::TOutcome result) override { outcome = result; }

    // Bytes of [from, to) in regions of `state`.
    std::int64_t BytesIn(engine::TSurfaceState state, std::int64_t from, std::int64_t to) const {
        std::int64_t bytes = 0;
        for (const auto& r : regions)
            if (r.state == state) bytes += std::max<std::int64_t>(0, std::min(to, r.offset + r.length) - std::max(from, r.offset));
        return bytes;
    }

    std::int64_t size = -1;
    std::int64_t logical = 0;
    std::vector<engine::TSurfaceRegion> regions;
    std::vector<std::string> lines;
    engine::TOutcome outcome = engine::TOutcome::NotStarted;
};

// Sectors of 512 bytes written to the device since it was attached.
std::int64_t SectorsWritten(const std::string& device) {
    std::ifstream in("/sys/block/" + device.substr(device.find_last_of('/') + 1) + "/stat");
    std::int64_t fields[7] = {};
    for (auto& field : fields) in >> field;
    return in ? fields[6] : -1;
}

void FillImage(const std::string& image, std::int64_t size) {
    ASSERT_TRUE(testsupport::FillImage(image, size)) << std::strerror(errno);
}

using testsupport::ImageHash;

// The regions follow one another from 0 and end at the device's end.
void ExpectCoversOnce(const Recorder& scan) {
    std::int64_t at = 0;
    for (const auto& r : scan.regions) {
        ASSERT_EQ(r.offset, at) << "a gap or an overlap";
        ASSERT_GT(r.length, 0);
        at += r.length;
    }
    EXPECT_EQ(at, scan.size);
}

std::string RunLine(const std::string& device, std::int64_t first, std::int64_t last, const char* size) {
    return "[Erreur] Lecture du périphérique " + device + ": secteurs illisibles de l'octet " + std::to_string(first) +
           " à l'octet " + std::to_string(last) + " (" + size + ")";
}

struct RunsCase {
    const char* name;
    std::string faults;  // eio lines
    std::vector<std::int64_t> runs;  // first and last byte of each run, in order
    std::vector<const char*> sizes;
};

TEST(SurfaceScan, TellsEveryUnreadableRunToTheByteAndWritesNothing) {
    constexpr std::int64_t Device = 32 * MiB;
    const RunsCase cases[] = {
        {"sound", "", {}, {}},
        {"one run inside a block", "eio " + Size(5 * MiB + 4 * KiB) + "+" + Size(8 * KiB) + "\n",
         {5 * MiB + 4 * KiB, 5 * MiB + 12 * KiB - 1}, {"8.00 Ko"}},
        {"one run across two blocks", "eio " + Size(8 * MiB - 4 * KiB) + "+" + Size(12 * KiB) + "\n",
         {8 * MiB - 4 * KiB, 8 * MiB + 8 * KiB - 1}, {"12.00 Ko"}},
        {"two runs in a block, the first sector and the last",
         "eio 0+4096\neio " + Size(4 * MiB - 4 * KiB) + "+4096\n", {0, 4095, 4 * MiB - 4 * KiB, 4 * MiB - 1},
         {"4.00 Ko", "4.00 Ko"}},
        {"the device's last sector", "eio " + Size(Device - 4 * KiB) + "+4096\n", {Device - 4 * KiB, Device - 1},
         {"4.00 Ko"}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\n" + c.faults);
        FillImage(drive.ImagePath(), Device);
        const std::size_t hash = ImageHash(drive.ImagePath(), Device);
        // Attached read-write: only the scan's own opening keeps it from writing.
        ASSERT_TRUE(drive.Attach(false)) << drive.Why();
        const std::string device = drive.Device();
        const std::int64_t sectorsWritten = SectorsWritten(device);
        Recorder scan;
        engine::TSurfaceScan surface(scan, {1 * MiB});
        EXPECT_EQ(surface.Run(device), c.runs.empty() ? engine::TOutcome::Passed : engine::TOutcome::Failed);
        EXPECT_EQ(scan.size, Device);
        ExpectCoversOnce(scan);
        std::vector<std::string> expected;
        std::int64_t unreadable = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            expected.push_back(RunLine(device, c.runs[2 * i], c.runs[2 * i + 1], c.sizes[i]));
            unreadable += c.runs[2 * i + 1] - c.runs[2 * i] + 1;
            EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::Unreadable, c.runs[2 * i], c.runs[2 * i + 1] + 1),
                      c.runs[2 * i + 1] - c.runs[2 * i] + 1);
        }
        EXPECT_EQ(scan.lines, expected);
        EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::Unreadable, 0, Device), unreadable);
        EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::NotRead, 0, Device), 0);
        EXPECT_EQ(SectorsWritten(device), sectorsWritten) << "the scan wrote to the device";
        EXPECT_EQ(ImageHash(drive.ImagePath(), Device), hash);
    }
}

TEST(SurfaceScan, ReadsADeviceAttachedReadOnlyAndAnImageFile) {
    constexpr std::int64_t Device = 16 * MiB + 4 * KiB;  // a last block shorter than the others
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\n");
    ASSERT_TRUE(drive.Attach(true)) << drive.Why();
    for (const std::string& path : {drive.Device(), drive.ImagePath()}) {
        SCOPED_TRACE(path);
        Recorder scan;
        EXPECT_EQ(engine::TSurfaceScan(scan).Run(path), engine::TOutcome::Passed);
        EXPECT_EQ(scan.size, Device);
        ExpectCoversOnce(scan);
        EXPECT_EQ(scan.lines, std::vector<std::string>{});
        EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::Unreadable, 0, Device) +
                      scan.BytesIn(engine::TSurfaceState::NotRead, 0, Device),
                  0);
    }
}

TEST(SurfaceScan, ASlowRangeShowsAsSlowRegions) {
    // 4 MiB at 2 MB/s: two seconds where the rest takes a few milliseconds a block.
    constexpr std::int64_t Device = 48 * MiB;
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\nslow " + Size(24 * MiB) + "+" + Size(4 * MiB) + " 2000000\n");
    ASSERT_TRUE(drive.Attach(false)) << drive.Why();
    Recorder scan;
    EXPECT_EQ(engine::TSurfaceScan(scan, {1 * MiB}).Run(drive.Device()), engine::TOutcome::Passed);
    ExpectCoversOnce(scan);
    const std::int64_t slow = scan.BytesIn(engine::TSurfaceState::Slow, 24 * MiB, 28 * MiB) +
                              scan.BytesIn(engine::TSurfaceState::VerySlow, 24 * MiB, 28 * MiB);
    EXPECT_EQ(slow, 4 * MiB);
    EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::VerySlow, 24 * MiB, 28 * MiB), 4 * MiB) << "at 1/100 of the median: very slow";
    // The rest reads at the medium's speed: normal, but for a block or two that a
    // loaded machine (a sanitizer, other builds) may hold up for tens of milliseconds.
    const std::int64_t normal = scan.BytesIn(engine::TSurfaceState::Normal, 0, 24 * MiB) +
                                scan.BytesIn(engine::TSurfaceState::Normal, 28 * MiB, Device);
    EXPECT_GE(normal, Device - 4 * MiB - 2 * MiB) << normal;
}

TEST(SurfaceScan, SkipsAheadWhereFailuresPileUpAndSaysWhatItDidNotRead) {
    // 40 MiB unreadable from 4 MiB, blocks of 1 MiB: four failed blocks, then a
    // skip of 4 MiB; each block after a skip fails again and is followed by a
    // skip twice as long, up to 8 MiB; the first block that reads ends it.
    constexpr std::int64_t Device = 64 * MiB;
    constexpr std::int64_t BadFrom = 4 * MiB, BadTo = 44 * MiB;
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\neio " + Size(BadFrom) + "+" + Size(BadTo - BadFrom) + "\n");
    ASSERT_TRUE(drive.Attach(false)) << drive.Why();
    Recorder scan;
    EXPECT_EQ(engine::TSurfaceScan(scan, {1 * MiB, 4, 4, 8 * MiB}).Run(drive.Device()), engine::TOutcome::Failed);
    ExpectCoversOnce(scan);
    using engine::TSurfaceState;
    struct Expected {
        std::int64_t from, to;
        TSurfaceState state;
    };
    const Expected stretches[] = {
        {0, 4, TSurfaceState::Normal},      {4, 8, TSurfaceState::Unreadable},  {8, 12, TSurfaceState::NotRead},
        {12, 13, TSurfaceState::Unreadable}, {13, 21, TSurfaceState::NotRead},  {21, 22, TSurfaceState::Unreadable},
        {22, 30, TSurfaceState::NotRead},   {30, 31, TSurfaceState::Unreadable}, {31, 39, TSurfaceState::NotRead},
        {39, 40, TSurfaceState::Unreadable}, {40, 48, TSurfaceState::NotRead},  {48, 64, TSurfaceState::Normal},
    };
    for (const Expected& e : stretches) {
        SCOPED_TRACE(std::to_string(e.from) + " MiB to " + std::to_string(e.to) + " MiB");
        EXPECT_EQ(scan.BytesIn(e.state, e.from * MiB, e.to * MiB), (e.to - e.from) * MiB);
    }
    ASSERT_EQ(scan.lines.size(), 5u);
    EXPECT_EQ(scan.lines.front(), RunLine(drive.Device(), BadFrom, BadFrom + 4 * MiB - 1, "4.00 Mo"));
}

TEST(SurfaceScan, ADeviceThatVanishesEndsTheScanWithALine) {
    constexpr std::int64_t Device = 64 * MiB;
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\n");
    ASSERT_TRUE(drive.Attach(false)) << drive.Why();
    Recorder scan;
    scan.onRegion = [&](const engine::TSurfaceRegion& region) {
        if (region.offset + region.length == 8 * MiB) drive.Vanish();
    };
    const auto start = Clock::now();
    EXPECT_EQ(engine::TSurfaceScan(scan, {1 * MiB}).Run(drive.Device()), engine::TOutcome::Failed);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    ExpectCoversOnce(scan);
    ASSERT_EQ(scan.lines.size(), 1u);
    EXPECT_NE(scan.lines[0].find("le périphérique ne répond plus"), std::string::npos) << scan.lines[0];
    EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::Normal, 0, 8 * MiB), 8 * MiB);
    EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::NotRead, 8 * MiB, Device), Device - 8 * MiB);
}

TEST(SurfaceScan, AStopLetsThroughBetweenBlocksEvenWhenEachTakesSeconds) {
    // Every block takes two seconds; the stop is asked during the second.
    constexpr std::int64_t Device = 64 * MiB;
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Device) + "\nslow 0+" + Size(Device) + " 2097152\n");
    ASSERT_TRUE(drive.Attach(false)) << drive.Why();
    Recorder scan;
    std::atomic<bool> stop{false};
    scan.stopWhen = [&](const Recorder&) { return stop.load(); };
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        stop = true;
    });
    const auto start = Clock::now();
    const engine::TOutcome outcome = engine::TSurfaceScan(scan).Run(drive.Device());
    const auto took = Clock::now() - start;
    asker.join();
    EXPECT_EQ(outcome, engine::TOutcome::Stopped);
    EXPECT_LT(took, std::chrono::milliseconds(3000 + 2000 + 1500)) << "ends with the block under way";
    ExpectCoversOnce(scan);
    const std::int64_t read = scan.BytesIn(engine::TSurfaceState::Normal, 0, Device) +
                              scan.BytesIn(engine::TSurfaceState::Slow, 0, Device) +
                              scan.BytesIn(engine::TSurfaceState::VerySlow, 0, Device);
    EXPECT_EQ(read, 8 * MiB) << "two blocks of 4 MiB";
    EXPECT_EQ(scan.BytesIn(engine::TSurfaceState::NotRead, 0, Device), Device - read);
}

}  // namespace
