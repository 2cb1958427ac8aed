// The capacity probe on simulated devices: faulty block images (tests/faultfs)
// attached to loop devices with direct I/O, each full of known data first.
// The verdict and the capacity, never above the truth (a wrap to the sector,
// the rest to the MiB), and the device's content exactly as it was afterwards;
// a stop; refusals that write nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/probe/CapacityProbe.h"
#include "engine/probe/ProbeJournal.h"
#include "faultfs/FaultImageMount.h"
#include "faultfs/ImageContent.h"
#include "platform/DeviceStanding.h"
#include "platform/SystemCalls.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

using engine::TProbeVerdict;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;

std::string Size(std::int64_t bytes) { return std::to_string(bytes); }

std::size_t FilesIn(const testsupport::TempDir& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++count;
    return count;
}

class Recorder : public engine::TEventHandler {
public:
    int stopAfterPlaces = -1;

    bool StopRequested() const override { return stopAfterPlaces >= 0 && places >= stopAfterPlaces; }
    void ProbePlaceRead(const engine::TPlaceResult&, int round) override {
        ++places;
        rounds = round;
    }
    void ProbeFinished(const engine::TProbeResult& found) override { result = found; }
    void ErrorLine(std::string_view context, std::string_view message) override {
        lines.push_back("[Erreur] " + std::string(context) + ": " + std::string(message));
    }
    void NoticeLine(std::string_view context, std::string_view message) override {
        lines.push_back("[Info] " + std::string(context) + ": " + std::string(message));
    }
    void TestEnded(engine::TTestId, engine::TOutcome ended) override { outcome = ended; }

    std::string Lines() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    int places = 0;
    int rounds = 0;
    engine::TProbeResult result;
    std::vector<std::string> lines;
    engine::TOutcome outcome = engine::TOutcome::NotStarted;
};

struct ProbeCase {
    const char* name;
    std::string medium;      // the faults after "size"
    std::int64_t kept;       // bytes the medium really stores (what is hashed)
    TProbeVerdict verdict;
    std::int64_t capacity;   // the real one: the probe's may be short of it by less than `precision`, never more
    engine::TLostContent lost = engine::TLostContent::None;
    std::int64_t cacheBytes = 8 * MiB;  // the cache the filler pushes the places out of; a real run's is 256 MiB
    std::int64_t claimed = GiB;
    std::int64_t filled = -1;  // bytes filled with known data first, whole pages; -1: all it keeps
};

constexpr std::int64_t RealCache = 256 * MiB;

TEST(CapacityProbe, FindsTheRealCapacityAndLeavesTheContentAsItWas) {
    const ProbeCase cases[] = {
        {"wraps at a power of two", "wrap " + Size(128 * MiB), 128 * MiB, TProbeVerdict::Wraps, 128 * MiB},
        {"wraps at 200 MiB", "wrap " + Size(200 * MiB), 200 * MiB, TProbeVerdict::Wraps, 200 * MiB},
        {"wraps at 250,000,000 bytes", "wrap 250000000", 250000000, TProbeVerdict::Wraps, 250000000,
         engine::TLostContent::None, RealCache, GiB, 250000000 / 4096 * 4096},
        {"claims 8 GiB, wraps at 4139.5 MiB", "wrap " + Size(4139 * MiB + MiB / 2), 4139 * MiB + MiB / 2,
         TProbeVerdict::Wraps, 4139 * MiB + MiB / 2, engine::TLostContent::None, RealCache, 8 * GiB, 300 * MiB},
        {"wraps behind a write cache of 128 MiB", "wrap " + Size(200 * MiB) + "\ncache " + Size(128 * MiB), 200 * MiB,
         TProbeVerdict::Wraps, 200 * MiB, engine::TLostContent::None, RealCache},
        {"wraps behind a write cache", "wrap " + Size(128 * MiB) + "\ncache " + Size(16 * MiB), 128 * MiB,
         TProbeVerdict::Wraps, 128 * MiB, engine::TLostContent::None, 24 * MiB},
        {"loses writes, reads zeros", "limbo " + Size(100 * MiB), 100 * MiB, TProbeVerdict::LosesWrites, 100 * MiB,
         engine::TLostContent::Zeros},
        {"loses writes, reads 0xFF", "limbo " + Size(300 * MiB + 512 * 1024) + " ff", 300 * MiB + 512 * 1024,
         TProbeVerdict::LosesWrites, 300 * MiB + 512 * 1024, engine::TLostContent::Ones},
        {"loses writes, reads stale data", "limbo " + Size(100 * MiB) + " stale", 100 * MiB,
         TProbeVerdict::LosesWrites, 100 * MiB, engine::TLostContent::OtherData},
        {"loses writes, reads the last data written past its capacity", "limbo " + Size(100 * MiB) + " last",
         100 * MiB, TProbeVerdict::LosesWrites, 100 * MiB, engine::TLostContent::RecentData, RealCache},
        {"the same, its capacity past the filler", "limbo " + Size(700 * MiB + 12288) + " last", 700 * MiB + 12288,
         TProbeVerdict::LosesWrites, 700 * MiB + 12288, engine::TLostContent::RecentData},
        {"loses writes behind a write cache of 256 MiB", "limbo " + Size(300 * MiB) + "\ncache " + Size(256 * MiB),
         300 * MiB, TProbeVerdict::LosesWrites, 300 * MiB, engine::TLostContent::Zeros, RealCache},
        {"fails past its capacity", "limbo-eio " + Size(100 * MiB), 100 * MiB, TProbeVerdict::LosesWrites, 100 * MiB,
         engine::TLostContent::Errors},
        {"keeps nothing", "limbo 0", 0, TProbeVerdict::LosesWrites, 0, engine::TLostContent::Zeros},
        {"sound", "", 48 * MiB, TProbeVerdict::Authentic, GiB},
        {"unreadable below the boundary", "eio " + Size(6 * MiB) + "+4096", 48 * MiB, TProbeVerdict::Failing, 6 * MiB,
         engine::TLostContent::Errors},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t Claimed = c.claimed;
        MOUNT_IMAGE_OR_SKIP(image, "size " + Size(Claimed) + "\n" + c.medium + "\n");
        if (!image.Attach()) GTEST_SKIP() << image.Why();
        ASSERT_TRUE(testsupport::FillImage(image.Device(), c.filled < 0 ? c.kept : c.filled, 7)) << std::strerror(errno);
        const std::int64_t hashed = std::min(Claimed, c.kept + 8 * MiB);
        const std::size_t before = testsupport::ImageHash(image.Device(), hashed);

        testsupport::TempDir journals;
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {journals.Path(), c.cacheBytes});
        const engine::TOutcome outcome = probe.Probe(image.Device());

        EXPECT_EQ(outcome, c.verdict == TProbeVerdict::Authentic ? engine::TOutcome::Passed : engine::TOutcome::Failed)
            << recorder.Lines();
        EXPECT_EQ(recorder.result.verdict, c.verdict);
        EXPECT_LE(recorder.result.capacity, c.capacity);
        EXPECT_GT(recorder.result.capacity, c.capacity - (c.verdict == TProbeVerdict::Wraps ? 512 : MiB));
        EXPECT_EQ(recorder.result.claimed, Claimed);
        EXPECT_EQ(recorder.result.lastGoodSector, recorder.result.capacity / 512 - 1);
        if (c.lost != engine::TLostContent::None) {
            EXPECT_EQ(recorder.result.lost, c.lost);
        }
        EXPECT_NE(recorder.result.summary.find("capacité réelle probable : "), std::string::npos);
        if (c.verdict == TProbeVerdict::Authentic) {
            EXPECT_NE(recorder.result.summary.find("; aucune contrefaçon décelée : "), std::string::npos);
            EXPECT_NE(recorder.result.summary.find("(--espace-libre --verifier)"), std::string::npos);
        }
        if (c.capacity == 0) {
            EXPECT_NE(recorder.result.summary.find("dernier secteur utilisable : aucun"), std::string::npos)
                << recorder.result.summary;
        }
        EXPECT_EQ(testsupport::ImageHash(image.Device(), hashed), before) << "the content changed";
        EXPECT_TRUE(FilesIn(journals) == 0) << "the journal stayed";
        EXPECT_NE(recorder.Lines().find("contenu d'origine restauré"), std::string::npos) << recorder.Lines();
    }
}

TEST(CapacityProbe, AStopRestoresTheDeviceThenEnds) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(1 * GiB) + "\nlimbo " + Size(100 * MiB) + "\n");
    if (!image.Attach()) GTEST_SKIP() << image.Why();
    ASSERT_TRUE(testsupport::FillImage(image.Device(), 100 * MiB, 3));
    const std::size_t before = testsupport::ImageHash(image.Device(), 108 * MiB);
    testsupport::TempDir journals;
    Recorder recorder;
    recorder.stopAfterPlaces = 10;  // in the first round's read-back
    engine::TCapacityProbe probe(recorder, {journals.Path(), 8 * MiB});
    EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::Stopped);
    EXPECT_EQ(recorder.rounds, 1);
    EXPECT_EQ(testsupport::ImageHash(image.Device(), 108 * MiB), before);
    EXPECT_TRUE(FilesIn(journals) == 0);
}

TEST(CapacityProbe, RefusesWhatItMustNotWriteTo) {
    // A mounted file system on the device: named, nothing written.
    {
        MOUNT_IMAGE_OR_SKIP(image, "size " + Size(256 * MiB) + "\n");
        if (!image.Format()) GTEST_SKIP() << image.Why();
        testsupport::TempDir journals;
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {journals.Path(), 8 * MiB});
        EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::NotStarted);
        EXPECT_EQ(probe.Refusal(), engine::TProbeRefusal::Refused);
        EXPECT_NE(recorder.Lines().find(image.Path()), std::string::npos) << recorder.Lines();
        EXPECT_EQ(recorder.places, 0);
        EXPECT_TRUE(FilesIn(journals) == 0);
    }
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(256 * MiB) + "\n");
    if (!image.Attach()) GTEST_SKIP() << image.Why();
    ASSERT_TRUE(testsupport::FillImage(image.Device(), 64 * MiB, 5));
    const std::size_t before = testsupport::ImageHash(image.Device(), 64 * MiB);

    // A journal that names another device is never restored onto this one.
    {
        testsupport::TempDir journals;
        platform::TDeviceIdentity other = platform::DescribeDevice(image.Device()).identity;
        other.size += MiB;
        { engine::TProbeJournal journal(engine::JournalPathFor(journals.Path(), other.path), other, 1); }
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {journals.Path(), 8 * MiB});
        EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::NotStarted);
        EXPECT_NE(recorder.Lines().find("un autre périphérique"), std::string::npos) << recorder.Lines();
        EXPECT_EQ(probe.Restore(image.Device()), engine::TOutcome::NotStarted);
        EXPECT_EQ(FilesIn(journals), 1U) << "the journal is kept for its own device";
    }
    // A journal that cannot be written: nothing is written to the device.
    {
        testsupport::TmpfsMount tiny(256 * 1024);
        if (!tiny.Mounted()) GTEST_SKIP() << tiny.Why();
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {tiny.Path(), 8 * MiB});
        EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::NotStarted) << recorder.Lines();
        EXPECT_NE(recorder.Lines().find("rien n'est écrit sur le périphérique"), std::string::npos) << recorder.Lines();
        EXPECT_FALSE(platform::PathExists(engine::JournalPathFor(tiny.Path(), image.Device())));
    }
    EXPECT_EQ(testsupport::ImageHash(image.Device(), 64 * MiB), before);
}

}  // namespace
