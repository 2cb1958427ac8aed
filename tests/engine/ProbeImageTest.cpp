// The capacity probe on image files, as any user runs it on any system: a
// sound image is authentic and left as it was, and a journal that an
// interrupted probe left restores the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/probe/CapacityProbe.h"
#include "engine/probe/ProbeJournal.h"
#include "engine/SectorStamp.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "support/TempDir.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeImage(const testsupport::TempDir& folder, std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) % 253);
    const std::string path = folder / "carte.img";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::size_t FilesIn(const testsupport::TempDir& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++count;
    return count;
}

class Recorder : public engine::TEventHandler {
public:
    void ProbeOpened(const engine::TProbeFacts& facts) override { logicalSector = facts.logicalSector; }
    void ProbePlaceRead(const engine::TPlaceResult& place, int) override { places.push_back(place); }
    void ProbeFinished(const engine::TProbeResult& found) override { result = found; }
    void ErrorLine(std::string_view context, std::string_view message) override {
        lines += "[Erreur] " + std::string(context) + ": " + std::string(message) + "\n";
    }
    void NoticeLine(std::string_view context, std::string_view message) override {
        lines += "[Info] " + std::string(context) + ": " + std::string(message) + "\n";
    }
    std::vector<engine::TPlaceResult> places;
    engine::TProbeResult result;
    std::int64_t logicalSector = 0;
    std::string lines;
};

TEST(ProbeImage, ASoundImageIsAuthenticAndLeftAsItWas) {
    testsupport::TempDir folder, journals;
    const std::string image = MakeImage(folder, 48 * MiB);
    const std::string before = Contents(image);
    Recorder recorder;
    engine::TCapacityProbe probe(recorder, {journals.Path(), 2 * MiB});
    ASSERT_EQ(probe.Probe(image), engine::TOutcome::Passed) << recorder.lines;
    EXPECT_EQ(recorder.result.verdict, engine::TProbeVerdict::Authentic);
    EXPECT_EQ(recorder.result.capacity, 48 * MiB);
    ASSERT_GT(recorder.logicalSector, 0);  // 512 on Linux; Windows moves an image's data in its drive's sectors
    EXPECT_EQ(recorder.result.lastGoodSector, 48 * MiB / recorder.logicalSector - 1);
    EXPECT_GE(recorder.places.size(), 20U);  // a grid of a 32nd of its size at most, and the last two
    for (const engine::TPlaceResult& place : recorder.places) EXPECT_EQ(place.state, engine::TPlaceState::Kept);
    EXPECT_TRUE(Contents(image) == before) << "the image changed";
    EXPECT_EQ(FilesIn(journals), 0U);
}

// What a probe killed after its journal's commit leaves: the journal of two ranges, and what the image
// shows there since. It is put back only where the image shows it is the one probed and that nothing
// else wrote there since; otherwise nothing is written and the journal stays.
TEST(ProbeImage, AJournalLeftBehindRestoresTheImageItWasWrittenFor) {
    enum class Since { Stamped, StampedThenLost, NothingWritten, Changed, ErasedWithoutStamps };
    struct Case {
        const char* name;
        Since since;
        engine::TOutcome outcome;
        const char* line;
        bool restored;  // the image reads as before, the journal is gone
    };
    const Case cases[] = {
        {"the probe's stamps on it", Since::Stamped, engine::TOutcome::Passed, "contenu d'origine restauré : 1.00 Mo", true},
        {"stamps, and a range a fake lost (zeros)", Since::StampedThenLost, engine::TOutcome::Passed,
         "contenu d'origine restauré : 1.00 Mo", true},
        {"killed before its first write", Since::NothingWritten, engine::TOutcome::Passed, "il n'y a rien à remettre", true},
        {"other data written since (a new file system)", Since::Changed, engine::TOutcome::NotStarted,
         "a changé depuis la sonde interrompue (l'octet 0 ne porte", false},
        {"erased since, no stamp left", Since::ErasedWithoutStamps, engine::TOutcome::NotStarted,
         "ne porte aucune marque de la sonde interrompue", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder, journals;
        const std::string image = MakeImage(folder, 8 * MiB);
        const std::string before = Contents(image);
        if (c.since == Since::Stamped) {
            Recorder recorder;
            engine::TCapacityProbe nothingYet(recorder, {journals.Path(), 2 * MiB});
            EXPECT_EQ(nothingYet.Restore(image), engine::TOutcome::NotStarted);
            EXPECT_NE(recorder.lines.find("aucun journal"), std::string::npos) << recorder.lines;
        }
        const std::vector<engine::TByteRange> ranges = {{0, 4096}, {3 * MiB, MiB}};
        constexpr std::uint64_t Key = 99;
        {
            const platform::TDeviceIdentity identity = platform::DescribeDevice(image).identity;
            engine::TProbeJournal journal(engine::JournalPathFor(journals.Path(), identity.path), identity, Key);
            platform::TBlockDevice device(image, platform::TDeviceAccess::ExclusiveWrite);
            std::vector<std::uint8_t> storage(static_cast<std::size_t>(2 * MiB));
            auto* buffer = reinterpret_cast<std::uint8_t*>(
                (reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) / 4096 * 4096);
            for (const engine::TByteRange& range : ranges) {
                device.ReadAt(buffer, range.length, range.offset);
                journal.Append(range, buffer);
            }
            journal.MakeDurable();
            for (const engine::TByteRange& range : ranges) {
                const bool lost = c.since == Since::StampedThenLost && range.offset > 0;
                if (c.since == Since::NothingWritten) continue;
                if (c.since == Since::Changed)
                    std::fill(buffer, buffer + range.length, 0xA5);
                else if (c.since == Since::ErasedWithoutStamps || lost)
                    std::fill(buffer, buffer + range.length, 0x00);
                else
                    engine::TSectorStamp(Key).Stamp(buffer, range.length, range.offset);
                device.WriteAt(buffer, range.length, range.offset);
            }
            device.Flush();
        }
        const std::string left = Contents(image);
        Recorder restorer;
        engine::TCapacityProbe restore(restorer, {journals.Path(), 2 * MiB});
        EXPECT_EQ(restore.Restore(image), c.outcome) << restorer.lines;
        EXPECT_NE(restorer.lines.find(c.line), std::string::npos) << restorer.lines;
        EXPECT_EQ(Contents(image) == before, c.restored) << "restored or not as it should";
        if (!c.restored) {
            EXPECT_TRUE(Contents(image) == left) << "written without evidence";
        }
        EXPECT_EQ(FilesIn(journals), c.restored ? 0U : 1U);
    }
}

}  // namespace

namespace {

// The device a journal's name was made from, as the window reads it back at start.
TEST(ProbeJournalName, GivesBackTheDevicePathOrNothing) {
    const std::string longPath = "/media/u/" + std::string(200, 'x') + "/carte.img";
    const struct {
        std::string path;
        bool decodable;
    } cases[] = {{"/dev/sdb", true},
                 {"/home/u/ma carte (1).img", true},
                 {"/home/u/clé é.img", true},           // UTF-8 bytes, each encoded
                 {R"(\\.\PhysicalDrive1)", true},
                 {"/dev/disk/by-id/usb-A%20B", true},   // a '%' of the path itself
                 {longPath, false}};                     // its name ends in a hash
    for (const auto& c : cases) {
        const std::string path = engine::JournalPathFor("/j", c.path);
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        const std::optional<std::string> decoded = engine::DevicePathOfJournal(name);
        EXPECT_EQ(decoded.has_value(), c.decodable) << c.path;
        if (c.decodable && decoded) {
            EXPECT_EQ(*decoded, c.path);
        }
    }
    for (const std::string name : {"notes.txt", ".journal", "%2Fdev%2.journal", "%2fdev%2Fsdb.journal", "%zz.journal",
                                   "a/b.journal"})
        EXPECT_FALSE(engine::DevicePathOfJournal(name).has_value()) << name;
}

}  // namespace

namespace {

// Without a verdict the summary never claims one: a probe that ended before
// it (a device gone, a restore that failed) is unfinished, a restore speaks
// of the restore.
TEST(ProbeSummary, WithoutAResultSaysNoVerdict) {
    using engine::TOutcome;
    const struct {
        TOutcome outcome;
        bool restore;
        std::string text;
    } cases[] = {{TOutcome::Stopped, false, "Sonde de capacité : arrêtée"},
                 {TOutcome::NotStarted, false, "Sonde de capacité : non lancée"},
                 {TOutcome::Failed, false, "Sonde de capacité : inachevée, sans verdict"},
                 {TOutcome::Passed, true, "Restauration : réussie, contenu d'origine remis et vérifié"},
                 {TOutcome::Failed, true, "Restauration : échec, le journal est gardé"},
                 {TOutcome::NotStarted, true, "Restauration : non lancée"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.restore ? engine::RestoreSummaryLine(c.outcome) : engine::ProbeSummaryLine({}, c.outcome), c.text);
}

}  // namespace
