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

#include "engine/CapacityProbe.h"
#include "engine/ProbeJournal.h"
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

class Recorder : public engine::TTestObserver {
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
    EXPECT_GE(recorder.places.size(), 20U);  // every MiB of the first and last 8 MiB, and a grid between
    for (const engine::TPlaceResult& place : recorder.places) EXPECT_EQ(place.state, engine::TPlaceState::Kept);
    EXPECT_TRUE(Contents(image) == before) << "the image changed";
    EXPECT_EQ(FilesIn(journals), 0U);
}

TEST(ProbeImage, AJournalLeftBehindRestoresTheImage) {
    testsupport::TempDir folder, journals;
    const std::string image = MakeImage(folder, 8 * MiB);
    const std::string before = Contents(image);
    Recorder recorder;
    engine::TCapacityProbe nothingYet(recorder, {journals.Path(), 2 * MiB});
    EXPECT_EQ(nothingYet.Restore(image), engine::TOutcome::NotStarted);
    EXPECT_NE(recorder.lines.find("aucun journal"), std::string::npos) << recorder.lines;

    // What a probe killed after its writes leaves: the journal of two ranges, and the image written over there.
    const std::vector<engine::TByteRange> ranges = {{0, 4096}, {3 * MiB, MiB}};
    {
        const platform::TDeviceIdentity identity = platform::DescribeDevice(image).identity;
        engine::TProbeJournal journal(engine::JournalPathFor(journals.Path(), identity.path), identity, 99);
        platform::TBlockDevice device(image, platform::TDeviceAccess::ExclusiveWrite);
        std::vector<std::uint8_t> storage(static_cast<std::size_t>(2 * MiB));
        auto* buffer = reinterpret_cast<std::uint8_t*>(
            (reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) / 4096 * 4096);
        for (const engine::TByteRange& range : ranges) {
            device.ReadAt(buffer, range.length, range.offset);
            journal.Append(range, buffer);
        }
        journal.MakeDurable();
        std::fill(buffer, buffer + MiB, 0xA5);
        for (const engine::TByteRange& range : ranges) device.WriteAt(buffer, range.length, range.offset);
        device.Flush();
    }
    ASSERT_FALSE(Contents(image) == before);

    Recorder restorer;
    engine::TCapacityProbe restore(restorer, {journals.Path(), 2 * MiB});
    EXPECT_EQ(restore.Restore(image), engine::TOutcome::Passed) << restorer.lines;
    EXPECT_TRUE(Contents(image) == before) << "not restored";
    EXPECT_EQ(FilesIn(journals), 0U);
    EXPECT_NE(restorer.lines.find("contenu d'origine restauré : 1.00 Mo"), std::string::npos) << restorer.lines;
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
