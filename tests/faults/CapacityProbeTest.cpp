// The capacity probe on simulated devices: faulty block images (tests/faultfs)
// attached to loop devices with direct I/O, each full of known data first.
// The verdict and the capacity to the MiB, and the device's content exactly as
// it was afterwards; a stop; refusals that write nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CapacityProbe.h"
#include "engine/ProbeJournal.h"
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

// Counts the entries at the top level of the journal folder, so a test can tell a journal that was
// removed (0) from one that was kept (1).
std::size_t FilesIn(const testsupport::TempDir& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++count;
    return count;
}

// Stands in for the window: it keeps what the probe reports for the checks after the run, and
// answers the probe's question whether to stop.
class Recorder : public engine::TTestObserver {
public:
    // Negative means never stop; otherwise the number of places read back after which the stop is
    // requested.
    int stopAfterPlaces = -1;

    // Derived from the running count, so once the limit is reached the answer stays true for the
    // rest of the run.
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

    // Joins the error and notice lines in the order they came, so a check can search all of them
    // at once and a failure can print them.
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

// One simulated medium and what the probe must find on it. Sizes are in bytes, and the two
// defaulted fields are given only by rows that need them.
struct ProbeCase {
    const char* name;
    std::string medium;      // the faults after "size"
    std::int64_t kept;       // bytes the medium really stores (what is filled and hashed)
    TProbeVerdict verdict;
    std::int64_t capacity;   // the real one: the probe's may be up to a MiB short of it, never more
    // None means the row does not check this field, not that nothing was lost: the wrapping rows
    // leave it so.
    engine::TLostContent lost = engine::TLostContent::None;
    // The write-cache row raises this to 24 MiB, more than the 16 MiB cache it simulates.
    std::int64_t cacheBytes = 8 * MiB;  // the filler the probe writes; a real run's is 64 MiB
};

// Each row gets its own device, journal folder and recorder. The content is hashed before and
// after the probe over the same range, so the verdict and the restoring are checked on one run.
TEST(CapacityProbe, FindsTheRealCapacityAndLeavesTheContentAsItWas) {
    constexpr std::int64_t Claimed = 1 * GiB;
    // Capacities are powers of two, other whole MiB, and one that ends half a MiB in, which
    // exercises the tolerance on the capacity found.
    const ProbeCase cases[] = {
        {"wraps at a power of two", "wrap " + Size(128 * MiB), 128 * MiB, TProbeVerdict::Wraps, 128 * MiB},
        {"wraps at 200 MiB", "wrap " + Size(200 * MiB), 200 * MiB, TProbeVerdict::Wraps, 200 * MiB},
        {"wraps behind a write cache", "wrap " + Size(128 * MiB) + "\ncache " + Size(16 * MiB), 128 * MiB,
         TProbeVerdict::Wraps, 128 * MiB, engine::TLostContent::None, 24 * MiB},
        {"loses writes, reads zeros", "limbo " + Size(100 * MiB), 100 * MiB, TProbeVerdict::LosesWrites, 100 * MiB,
         engine::TLostContent::Zeros},
        {"loses writes, reads 0xFF", "limbo " + Size(300 * MiB + 512 * 1024) + " ff", 300 * MiB + 512 * 1024,
         TProbeVerdict::LosesWrites, 300 * MiB + 512 * 1024, engine::TLostContent::Ones},
        {"loses writes, reads stale data", "limbo " + Size(100 * MiB) + " stale", 100 * MiB,
         TProbeVerdict::LosesWrites, 100 * MiB, engine::TLostContent::OtherData},
        {"fails past its capacity", "limbo-eio " + Size(100 * MiB), 100 * MiB, TProbeVerdict::LosesWrites, 100 * MiB,
         engine::TLostContent::Errors},
        {"sound", "", 48 * MiB, TProbeVerdict::Authentic, Claimed},
        {"unreadable below the boundary", "eio " + Size(6 * MiB) + "+4096", 48 * MiB, TProbeVerdict::Failing, 6 * MiB,
         engine::TLostContent::Errors},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MOUNT_IMAGE_OR_SKIP(image, "size " + Size(Claimed) + "\n" + c.medium + "\n");
        // A skip returns from the whole test, so the rows after this one do not run either.
        if (!image.Attach()) GTEST_SKIP() << image.Why();
        // Fills only what the medium keeps: on a wrapping one, anything further would land over
        // the start of the known data.
        ASSERT_TRUE(testsupport::FillImage(image.Device(), c.kept, 7)) << std::strerror(errno);
        // The hash runs 8 MiB past what is kept, so it also covers reads across the boundary: 128
        // MiB kept gives 136 MiB hashed. The minimum keeps the range inside the claimed size.
        const std::int64_t hashed = std::min(Claimed, c.kept + 8 * MiB);
        const std::size_t before = testsupport::ImageHash(image.Device(), hashed);

        // A fresh folder for each row, so no journal from an earlier row can be found, and the
        // count below concerns this run alone.
        testsupport::TempDir journals;
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {journals.Path(), c.cacheBytes});
        const engine::TOutcome outcome = probe.Probe(image.Device());

        // Authentic is the one verdict that passes; a failing medium ends as Failed just as a
        // counterfeit one does.
        EXPECT_EQ(outcome, c.verdict == TProbeVerdict::Authentic ? engine::TOutcome::Passed : engine::TOutcome::Failed)
            << recorder.Lines();
        EXPECT_EQ(recorder.result.verdict, c.verdict);
        EXPECT_LE(recorder.result.capacity, c.capacity);
        // With the check above, this accepts a shortfall of less than one MiB: for 300.5 MiB, a
        // result of 300 MiB passes, while 299.5 MiB or 301 MiB fails.
        EXPECT_GT(recorder.result.capacity, c.capacity - MiB);
        EXPECT_EQ(recorder.result.claimed, Claimed);
        // Sectors are 512 bytes and counted from 0: a capacity of 128 MiB is 262144 sectors, the
        // last good one being 262143.
        EXPECT_EQ(recorder.result.lastGoodSector, recorder.result.capacity / 512 - 1);
        if (c.lost != engine::TLostContent::None) {
            EXPECT_EQ(recorder.result.lost, c.lost);
        }
        EXPECT_NE(recorder.result.summary.find("capacité réelle probable : "), std::string::npos);
        EXPECT_EQ(testsupport::ImageHash(image.Device(), hashed), before) << "the content changed";
        EXPECT_TRUE(FilesIn(journals) == 0) << "the journal stayed";
        EXPECT_NE(recorder.Lines().find("contenu d'origine restauré"), std::string::npos) << recorder.Lines();
    }
}

// A stop in mid-probe must still put the original content back and remove the journal before the
// probe returns Stopped.
TEST(CapacityProbe, AStopRestoresTheDeviceThenEnds) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(1 * GiB) + "\nlimbo " + Size(100 * MiB) + "\n");
    if (!image.Attach()) GTEST_SKIP() << image.Why();
    ASSERT_TRUE(testsupport::FillImage(image.Device(), 100 * MiB, 3));
    // The 100 MiB kept and 8 MiB past it, as in the test above.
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

// Three refusals, each ending as NotStarted. The last two share one device, whose hash is compared
// once at the end.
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
        // No place was read back, so the refusal came before the probe's rounds.
        EXPECT_EQ(recorder.places, 0);
        EXPECT_TRUE(FilesIn(journals) == 0);
    }
    MOUNT_IMAGE_OR_SKIP(image, "size " + Size(256 * MiB) + "\n");
    if (!image.Attach()) GTEST_SKIP() << image.Why();
    ASSERT_TRUE(testsupport::FillImage(image.Device(), 64 * MiB, 5));
    // Taken before both journal cases, so the final comparison covers the refused probes and the
    // refused restore together.
    const std::size_t before = testsupport::ImageHash(image.Device(), 64 * MiB);

    // A journal that names another device is never restored onto this one.
    {
        testsupport::TempDir journals;
        platform::TDeviceIdentity other = platform::DescribeDevice(image.Device()).identity;
        // The path stays the same, so the probe looks up this very journal, but the size recorded
        // in it is 257 MiB against the device's 256 MiB: the identity no longer matches.
        other.size += MiB;
        { engine::TProbeJournal journal(engine::JournalPathFor(journals.Path(), other.path), other, 1); }
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {journals.Path(), 8 * MiB});
        EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::NotStarted);
        EXPECT_NE(recorder.Lines().find("un autre périphérique"), std::string::npos) << recorder.Lines();
        // Asking for the restore explicitly is refused too, as the mismatch concerns the journal
        // and not the way it was reached.
        EXPECT_EQ(probe.Restore(image.Device()), engine::TOutcome::NotStarted);
        EXPECT_EQ(FilesIn(journals), 1U) << "the journal is kept for its own device";
    }
    // A journal that cannot be written: nothing is written to the device.
    {
        // 256 KiB in all for the journal folder, against a filler of 8 MiB.
        testsupport::TmpfsMount tiny(256 * 1024);
        if (!tiny.Mounted()) GTEST_SKIP() << tiny.Why();
        Recorder recorder;
        engine::TCapacityProbe probe(recorder, {tiny.Path(), 8 * MiB});
        EXPECT_EQ(probe.Probe(image.Device()), engine::TOutcome::NotStarted) << recorder.Lines();
        EXPECT_NE(recorder.Lines().find("rien n'est écrit sur le périphérique"), std::string::npos) << recorder.Lines();
        // The attempt must not leave a partial journal behind, which a later run would find under
        // this name.
        EXPECT_FALSE(platform::PathExists(engine::JournalPathFor(tiny.Path(), image.Device())));
    }
    EXPECT_EQ(testsupport::ImageHash(image.Device(), 64 * MiB), before);
}

}  // namespace
