// The free-space test's engine on drives that lie: a file system whose files
// cannot grow past a size, a counterfeit drive that keeps less than it claims,
// a drive that turns bytes over. Plain GoogleTest on the faulty file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/freespace/SamplePlan.h"
#include "faultfs/FaultFsMount.h"
#include "platform/PlatformTexts.h"
#include "support/FolderNames.h"
#include "support/TmpfsMount.h"
#include "utils/FileTools.h"

namespace {

constexpr std::int64_t Block = engine::BlockSize;

std::string Blocks(std::int64_t count) { return std::to_string(count * Block); }

// The error lines as the window lists them.
class TLines : public engine::TEventHandler {
public:
    std::vector<std::string> lines;
    void ErrorLine(std::string_view context, std::string_view message) override {
        lines.push_back(platform::FormatText("[Erreur] %s: %s", {context, message}));
    }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

#define MOUNT_OR_SKIP(mount, description)                   \
    testsupport::FaultFsMount mount(description);           \
    if (!mount.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << mount.Why()

TEST(CheckedFreeSpace, ALargestFileSizeSpreadsTheFillOverSeveralFiles) {
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "checked" : "unchecked");
        // Each file stops 1,000 bytes into its fourth block (EFBIG after a partial write).
        MOUNT_OR_SKIP(drive, "file keep 5000\ncapacity " + Blocks(8) + "\nmax-file-size " +
                                 std::to_string(3 * Block + 1000) + "\n");
        TLines observer;
        engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {verify});

        EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed) << Joined(observer.lines);
        EXPECT_EQ(observer.lines, std::vector<std::string>{});
        ASSERT_EQ(test.TempFiles().size(), 3u);  // 3 + 3 + 2 blocks: the drive is full
        EXPECT_EQ(test.BytesWritten(), 8 * Block);
        EXPECT_EQ(test.BytesReadBack(), 8 * Block);
        EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{"keep"});
        // Each full file was cut back to its whole blocks; every file made was removed.
        const std::vector<std::string> changes = drive.Changes();
        for (const std::string& file : test.TempFiles()) {
            const std::string name = file.substr(drive.Path().size());
            EXPECT_NE(std::find(changes.begin(), changes.end(), "unlink " + name), changes.end()) << Joined(changes);
        }
        EXPECT_EQ(std::count(changes.begin(), changes.end(),
                             "truncate " + test.TempFiles()[0].substr(drive.Path().size()) + " " + Blocks(3)),
                  1)
            << Joined(changes);
    }
}

TEST(CheckedFreeSpace, ACounterfeitDriveIsCaughtOnlyByTheCheck) {
    // It claims 16 blocks and keeps 5 and a half: what lies further lands over the start.
    const std::int64_t kept = 5 * Block + Block / 2;
    const std::string description = "capacity " + Blocks(16) + "\ncounterfeit " + std::to_string(kept) + "\n";
    {
        MOUNT_OR_SKIP(drive, description);
        TLines observer;
        engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {false});
        // Unchecked, every byte reads back without an error: the test passes, as it always has.
        EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
        EXPECT_EQ(observer.lines, std::vector<std::string>{});
    }
    MOUNT_OR_SKIP(drive, description);
    TLines observer;
    engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {true});
    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
    ASSERT_GE(observer.lines.size(), 2u);
    const std::string& first = observer.lines.front();
    EXPECT_EQ(first.rfind("[Erreur] Test du fichier " + test.TempFiles()[0] + ": secteurs écrasés de l'octet 0 à ", 0), 0u)
        << Joined(observer.lines);
    const std::string& summary = observer.lines.back();
    EXPECT_EQ(summary.rfind("[Erreur] Vérification des données: ", 0), 0u) << summary;
    EXPECT_NE(summary.find("écrasés"), std::string::npos) << summary;
    const auto capacityAt = summary.find("capacité réelle probable : ");
    ASSERT_NE(capacityAt, std::string::npos) << summary;
    const std::int64_t probable = std::stoll(summary.substr(summary.find('(', capacityAt) + 1));
    EXPECT_LE(std::llabs(probable - kept), Block) << summary;
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
}

// The probable capacity the check's summary gives, or -1.
std::int64_t ProbableCapacity(const std::string& summary) {
    const auto at = summary.find("capacité réelle probable : ");
    return at == std::string::npos ? -1 : std::stoll(summary.substr(summary.rfind('(') + 1));
}

// Lines and the early stop as the engine gave them.
class TEarlyStopLines : public TLines {
public:
    std::vector<engine::TEarlyStop> stops;
    std::size_t linesAtStop = 0;
    void FillStoppedEarly(const engine::TEarlyStop& stop) override {
        stops.push_back(stop);
        linesAtStop = lines.size();
    }
};

// A counterfeit drive: it claims 256 MiB and keeps 24; a fill would write ten times what it keeps.
struct Counterfeit {
    const char* name;
    const char* fault;  // "counterfeit" (what lies further lands over the start) or "limbo" (it vanishes)
    engine::TEarlyStopReason reason;
    const char* why;      // the early-stop line's end
    std::int64_t latest;  // the fill stops by kept + this
};

TEST(CheckedFreeSpace, ACounterfeitDriveStopsTheFillSoonAfterWhatItKeeps) {
    const std::int64_t kept = 24 * 1024 * 1024;
    constexpr std::int64_t Interval = engine::TSamplePlan::LeastInterval;
    const Counterfeit cases[] = {
        // The test's first piece is read at every pass: a pass or two after the wrap reaches it.
        {"wraps", "counterfeit", engine::TEarlyStopReason::Overwritten,
         "ont été écrasées par des écritures suivantes ; le disque ne garde pas tout ce qu'il annonce", 3 * Interval},
        // The newest piece known to be on the medium is read at every pass: it trails the
        // fill by at most two write-behind steps of 8 MiB.
        {"drops what lies past its size", "limbo", engine::TEarlyStopReason::Lost,
         "ont été perdues ; le disque ne garde pas tout ce qu'il annonce", 3 * Interval + 16 * 1024 * 1024},
    };
    for (const Counterfeit& c : cases) {
        SCOPED_TRACE(c.name);
        MOUNT_OR_SKIP(drive, "capacity " + std::to_string(256 * 1024 * 1024) + "\n" + c.fault + " " + std::to_string(kept) + "\n");
        TEarlyStopLines observer;
        engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {true});
        EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
        ASSERT_EQ(observer.stops.size(), 1u) << Joined(observer.lines);
        const engine::TEarlyStop stop = observer.stops[0];
        EXPECT_EQ(stop.reason, c.reason);
        EXPECT_EQ(stop.written, test.BytesWritten());
        EXPECT_GT(test.BytesWritten(), kept);
        EXPECT_LE(test.BytesWritten(), kept + c.latest) << test.BytesWritten();
        // What was written was read back whole, and the line came before the read-back's.
        EXPECT_EQ(test.BytesReadBack(), test.BytesWritten());
        ASSERT_GE(observer.linesAtStop, 1u);
        EXPECT_EQ(observer.lines[observer.linesAtStop - 1],
                  "[Erreur] Test de l'espace libre: remplissage arrêté après " + FormatByteSize(stop.written) + " (" +
                      std::to_string(stop.written) + " octets) : les données écrites à l'octet " +
                      std::to_string(stop.offset) + " du test " + c.why);
        ASSERT_GT(observer.lines.size(), observer.linesAtStop);
        EXPECT_EQ(observer.lines[observer.linesAtStop].rfind("[Erreur] Test du fichier " + test.TempFiles()[0] + ": secteurs ", 0), 0u)
            << Joined(observer.lines);
        // Wrapped: the alias distance, within a block. Dropped: the bytes kept, found by the read-back.
        const std::int64_t probable = ProbableCapacity(observer.lines.back());
        EXPECT_LE(std::llabs(probable - kept), c.reason == engine::TEarlyStopReason::Lost ? 0 : Block) << observer.lines.back();
        EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
    }
}

TEST(CheckedFreeSpace, BytesTurnedOverAreReportedAsCorruptedWithTheirRange) {
    MOUNT_OR_SKIP(drive, "capacity " + Blocks(6) + "\nreadback-flip " + std::to_string(2 * Block + 4096) + "+1024\n");
    TLines observer;
    engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {true});
    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Failed);
    EXPECT_EQ(observer.lines,
              (std::vector<std::string>{
                  "[Erreur] Test du fichier " + test.TempFiles()[0] + ": secteurs corrompus de l'octet 1052672 à l'octet "
                  "1053695 (1.00 Ko)",
                  "[Erreur] Vérification des données: 1.00 Ko corrompus (2 secteurs), 0.00 octet(s) écrasés (0 secteurs)"}));
}

TEST(CheckedFreeSpace, ASoundDrivePassesTheCheck) {
    testsupport::TmpfsMount drive(8 * Block);
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    TLines observer;
    engine::TFreeSpaceTest test(observer, platform::RealSystemServices(), {true});
    EXPECT_EQ(test.Run(drive.Path()), engine::TOutcome::Passed);
    EXPECT_EQ(observer.lines, std::vector<std::string>{});
    EXPECT_EQ(test.BytesReadBack(), 8 * Block);
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
}

}  // namespace
