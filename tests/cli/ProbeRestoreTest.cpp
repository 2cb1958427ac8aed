// What an interrupted capacity probe leaves, and what a restore does with it,
// as a user meets it: the real program as a child process on faulty images
// under loop devices, caught at a known request (the image's daemon holds it),
// the device's content compared before and after. A restore never stops at a
// range the device refuses, finds the journal of its device under any name and
// only under its device, writes nothing onto a device that changed since, and
// never calls a journal without its saved content restored.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "engine/probe/ProbeJournal.h"
#include "platform/AlignedBuffer.h"
#include "engine/probe/ProbePlan.h"
#include "faultfs/FaultFsMount.h"
#include "faultfs/FaultImageMount.h"
#include "faultfs/ImageContent.h"
#include "platform/DeviceStanding.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Claimed = 64 * MiB;

using testsupport::Events;
using testsupport::FaultImageMount;

// What the medium holds, read past the page cache (which may still hold what was there before a
// probe's direct writes).
std::string Contents(const std::string& path, std::int64_t size) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) return bytes;
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(MiB));
    for (std::int64_t done = 0; done < size;) {
        const ssize_t got = ::pread(fd, buffer.Data(), static_cast<std::size_t>(std::min(MiB, size - done)), done);
        if (got <= 0) break;
        bytes.append(reinterpret_cast<const char*>(buffer.Data()), static_cast<std::size_t>(got));
        done += got;
    }
    ::close(fd);
    return bytes;
}

std::vector<std::string> JournalsIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().string());
    return found;
}

class ProbeRestore : public ProgramFixture {
protected:
    void SetUp() override { FEnvironment = {"DISKTEST_JOURNAL_DIR=" + FJournals.Path()}; }

    // A 64 MiB faulty image on a loop device, full of known bytes.
    bool Serve(const std::string& faults = "") {
        FDrive = std::make_unique<FaultImageMount>("size " + std::to_string(Claimed) + "\n" + faults);
        if (!FDrive->Mounted()) return false;
        EXPECT_TRUE(FDrive->Attach()) << FDrive->Why();
        EXPECT_TRUE(testsupport::FillImage(FDrive->Device(), Claimed, 7));
        FBefore = Contents(FDrive->Device(), Claimed);
        return true;
    }
    // The first-round place nearest the middle: away from the start and the end, which udev may read.
    static std::int64_t Middle() {
        const std::vector<std::int64_t> places = engine::FirstRoundPlaces({Claimed});
        return *std::min_element(places.begin(), places.end(), [](std::int64_t a, std::int64_t b) {
            return std::abs(a - Claimed / 2) < std::abs(b - Claimed / 2);
        });
    }
    // `--capacite PATH --json` killed while the n-th request of its kind at the middle place is held.
    void KillWhileHeld(const std::string& path, FaultImageMount::Request request, int nth) {
        FDrive->Hold(request, Middle(), nth);
        Start({"--capacite", path, "--json"});
        const bool held = FDrive->WaitUntilHeld();
        if (held) ::kill(FChild->Pid(), SIGKILL);
        FDrive->Release();
        ASSERT_TRUE(held) << FChild->Output();
        EXPECT_EQ(FChild->Wait(), -2);
    }
    std::string Now() const { return Contents(FDrive->Device(), Claimed); }
    std::string LastLine() const {
        const std::vector<std::string> lines = FChild->OutputLines();
        return lines.empty() ? std::string() : lines.back();
    }

    testsupport::TempDir FJournals;
    std::unique_ptr<FaultImageMount> FDrive;
    std::string FBefore;
};

#define SERVE_OR_SKIP(...)                                                                     \
    do {                                                                                       \
        if (::geteuid() != 0) GTEST_SKIP() << "only root can serve a faulty image under a loop device"; \
        if (!Serve(__VA_ARGS__)) GTEST_SKIP() << "faulty image not served: " << FDrive->Why(); \
    } while (false)

// A sector that takes the test's fill and the probe's stamps, then refuses the two restores that
// follow, then is mended:
// every other range is put back each time, the journal keeps that one range alone, and the probe's
// verdict is told all the same; the third restore ends it byte for byte.
TEST_F(ProbeRestore, ARangeTheDeviceRefusesStaysInTheJournalAloneAndTheRestGoesBack) {
    const std::int64_t middle = Middle();
    SERVE_OR_SKIP("write-eio " + std::to_string(middle) + "+4096 3-4\n");  // the fill's and the probe's go through
    const std::string device = FDrive->Device();
    const auto expectOnlyThatRangeLeft = [&] {
        const std::vector<std::string> journals = JournalsIn(FJournals.Path());
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_EQ(engine::ReadJournal(journals[0]).ranges, (std::vector<engine::TByteRange>{{middle, 4096}}));
        const std::string now = Now();
        EXPECT_TRUE(now.compare(0, static_cast<std::size_t>(middle), FBefore, 0, static_cast<std::size_t>(middle)) == 0);
        EXPECT_TRUE(now.compare(static_cast<std::size_t>(middle + 4096), std::string::npos, FBefore,
                                static_cast<std::size_t>(middle + 4096), std::string::npos) == 0);
        EXPECT_FALSE(now == FBefore) << "that range holds the probe's stamps";
    };

    EXPECT_EQ(Run({"--capacite", device, "--json"}), 1) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = Events(*FChild);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("verdict").toString(), "failing") << FChild->Output();
    EXPECT_EQ(events.back().value("real_capacity_bytes").toInteger(), middle);
    EXPECT_NE(FChild->Output().find("ne sont pas remis en place"), std::string::npos);
    expectOnlyThatRangeLeft();

    EXPECT_EQ(Run({"--restaurer", device}), 1) << FChild->Output();
    EXPECT_NE(LastLine().find("Restauration"), std::string::npos);
    expectOnlyThatRangeLeft();

    EXPECT_EQ(Run({"--restaurer", device}), 0) << FChild->Output();
    EXPECT_TRUE(Now() == FBefore);
    EXPECT_TRUE(JournalsIn(FJournals.Path()).empty());
}

// The journal belongs to the device, not to its name: the same image under another loop device, or
// named through a link, takes it back; another file made at the same path does not.
TEST_F(ProbeRestore, AJournalFollowsItsDeviceUnderAnotherNameAndNoOther) {
    SERVE_OR_SKIP();
    KillWhileHeld(FDrive->Device(), FaultImageMount::Request::Write, 1);
    ASSERT_FALSE(Now() == FBefore);
    const std::string first = FDrive->Device();
    {
        // The image comes back under another number (attached before the first goes), as a stick
        // pulled out and plugged in again.
        testsupport::LoopAttachment how;
        how.directIo = true;
        testsupport::LoopDrive again(FDrive->ImagePath(), how);
        ASSERT_TRUE(again.Attached()) << again.Why();
        FDrive->Detach();
        ASSERT_NE(again.Device(), first);
        EXPECT_EQ(Run({"--restaurer", again.Device()}), 0) << FChild->Output();
        EXPECT_TRUE(Contents(again.Device(), Claimed) == FBefore);
        EXPECT_TRUE(JournalsIn(FJournals.Path()).empty());
    }

    // The image itself (no loop device shows it now), probed through a link, restored by its own path.
    testsupport::TempDir folder;
    const std::string link = folder / "lien.img";
    std::filesystem::create_symlink(FDrive->ImagePath(), link);
    KillWhileHeld(link, FaultImageMount::Request::Write, 1);
    EXPECT_EQ(Run({"--restaurer", FDrive->ImagePath()}), 0) << FChild->Output();
    EXPECT_TRUE(JournalsIn(FJournals.Path()).empty());
    ASSERT_TRUE(FDrive->Attach()) << FDrive->Why();
    EXPECT_TRUE(Now() == FBefore);

    // A file made again at a path whose journal is left: another file, never written to.
    const std::string image = folder.WriteFile("carte.img", 8 * MiB, 'a');
    {
        const platform::TDeviceIdentity identity = platform::DescribeDevice(image).identity;
        engine::TProbeJournal journal(engine::JournalPathFor(FJournals.Path(), identity.path), identity, 5);
        const std::vector<std::uint8_t> saved(4096, 'a');
        journal.Append({0, 4096}, saved.data());
        journal.MakeDurable();
    }
    // Made beside it, then put in its place: another file (a freed inode number could be given again).
    std::filesystem::rename(folder.WriteFile("carte-neuve.img", 8 * MiB, 'b'), image);
    const std::string remade = Contents(image, 8 * MiB);
    EXPECT_EQ(Run({"--restaurer", image}), 2) << FChild->Output();
    EXPECT_NE(FChild->Output().find("a été écrit pour un autre périphérique"), std::string::npos) << FChild->Output();
    EXPECT_TRUE(Contents(image, 8 * MiB) == remade);
    EXPECT_EQ(JournalsIn(FJournals.Path()).size(), 1u);
}

// Killed after its writes, then a file system made on the device: a new probe, or a restore, writes
// nothing over it and keeps the journal.
TEST_F(ProbeRestore, ADeviceChangedSinceTheKillIsLeftAsItIs) {
    SERVE_OR_SKIP();
    KillWhileHeld(FDrive->Device(), FaultImageMount::Request::Read, 2);  // while reading back
    ASSERT_EQ(std::system(("mkfs.ext4 -q -F " + FDrive->Device() + " >/dev/null 2>&1").c_str()), 0);
    const std::string formatted = Now();
    for (const char* option : {"--capacite", "--restaurer"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Run({option, FDrive->Device()}), 2) << FChild->Output();
        EXPECT_NE(FChild->Output().find("a changé depuis la sonde interrompue"), std::string::npos) << FChild->Output();
        EXPECT_TRUE(Now() == formatted) << "written over the new file system";
        EXPECT_EQ(JournalsIn(FJournals.Path()).size(), 1u);
    }
    EXPECT_EQ(std::system(("fsck.ext4 -n -f " + FDrive->Device() + " >/dev/null 2>&1").c_str()), 0);
}

// A journal cut short after its header keeps no saved content, while the device holds the stamps:
// it is never told restored nor deleted.
TEST_F(ProbeRestore, AJournalCutShortIsKeptWhileTheDeviceHoldsTheStamps) {
    SERVE_OR_SKIP();
    KillWhileHeld(FDrive->Device(), FaultImageMount::Request::Read, 2);
    const std::vector<std::string> journals = JournalsIn(FJournals.Path());
    ASSERT_EQ(journals.size(), 1u);
    std::filesystem::resize_file(journals[0], engine::JournalBlock);
    const std::string stamped = Now();
    EXPECT_EQ(Run({"--restaurer", FDrive->Device()}), 2) << FChild->Output();
    EXPECT_NE(FChild->Output().find("porte des marques de la sonde"), std::string::npos) << FChild->Output();
    EXPECT_NE(LastLine(), "Restauration : réussie, contenu d'origine remis et vérifié");
    EXPECT_TRUE(Now() == stamped);
    EXPECT_EQ(JournalsIn(FJournals.Path()).size(), 1u);
}

// Writes the device has completed since it was attached (/sys/block/loopN/stat, its fifth field).
std::int64_t WritesCompleted(const std::string& device) {
    std::ifstream in("/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat");
    std::int64_t fields[5] = {};
    for (std::int64_t& field : fields) in >> field;
    return in ? fields[4] : -1;
}

// True once the process has ended (a zombie its parent has not waited for yet).
bool Ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

// SIGKILL while the device takes the n-th write of a probe, for n spread over a whole probe (its
// stamps, its filler, its restore), then the next command: byte for byte as before, no journal left.
// The loop device's count of writes sets the spread; the image daemon, which may see them split
// or joined otherwise, decides where the probe really ends.
TEST_F(ProbeRestore, AKillAtAnyOfTheProbesWritesLosesNothing) {
    SERVE_OR_SKIP();
    const std::string device = FDrive->Device();
    const std::int64_t writesBefore = WritesCompleted(device);
    ASSERT_EQ(Run({"--capacite", device}), 0) << FChild->Output();
    const std::int64_t writes = WritesCompleted(device) - writesBefore;
    ASSERT_GT(writes, 20) << "a probe writes its places, its filler and their restore";
    ASSERT_TRUE(Now() == FBefore);
    int caught = 0;
    for (std::int64_t nth = 1;; nth += std::max<std::int64_t>(1, writes / 16)) {
        SCOPED_TRACE("killed at write " + std::to_string(nth) + " of about " + std::to_string(writes));
        FDrive->HoldAny(FaultImageMount::Request::Write, static_cast<int>(nth));
        Start({"--capacite", device, "--json"});
        while (!FDrive->IsHeld() && !Ended(FChild->Pid())) ::usleep(2000);
        const bool held = FDrive->IsHeld();
        if (held) ::kill(FChild->Pid(), SIGKILL);
        FDrive->Release();
        if (!held) {  // the probe ended before its n-th write: past its last one
            EXPECT_EQ(FChild->Wait(), 0) << FChild->Output();
            EXPECT_TRUE(Now() == FBefore);
            break;
        }
        ASSERT_EQ(FChild->Wait(), -2);
        ++caught;
        EXPECT_EQ(Run({"--restaurer", device}), 0) << FChild->Output();
        EXPECT_TRUE(Now() == FBefore) << FChild->Output();
        EXPECT_TRUE(JournalsIn(FJournals.Path()).empty());
        if (HasFailure()) break;
    }
    EXPECT_GE(caught, 10);
    RecordProperty("kill_points", caught);
    RecordProperty("writes_of_a_probe", static_cast<int>(writes));
}

// SIGKILL while the journal takes one of its writes, for writes spread over a whole probe's journal
// (on the fault file system, which holds it), then the next restore: byte for byte as before, no
// journal left. Where the journal's writes go is learnt from a probe to its end first.
TEST_F(ProbeRestore, AKillAtAnyOfTheJournalsWritesLosesNothing) {
    SERVE_OR_SKIP();
    const std::string device = FDrive->Device();
    const std::string drive = "capacity " + std::to_string(256 * MiB) + "\n";
    std::vector<std::int64_t> writesAt;  // the journal's writes, by where they start on the drive
    {
        testsupport::FaultFsMount journals(drive);
        if (!journals.Mounted()) GTEST_SKIP() << "fault file system not mounted: " << journals.Why();
        FEnvironment = {"DISKTEST_JOURNAL_DIR=" + journals.Path()};
        ASSERT_EQ(Run({"--capacite", device}), 0) << FChild->Output();
        for (const std::string& change : journals.Changes()) {
            std::istringstream words(change);
            std::string what, path;
            std::int64_t offset = -1;
            if (words >> what >> path >> offset && what == "write" && path.find(".journal") != std::string::npos)
                writesAt.push_back(offset);
        }
    }
    ASSERT_GT(writesAt.size(), 4u) << "a header, the entries, their commits";
    ASSERT_TRUE(Now() == FBefore);
    int caught = 0;
    const std::size_t step = std::max<std::size_t>(1, writesAt.size() / 12);
    for (std::size_t i = 0; i < writesAt.size(); i += step) {
        SCOPED_TRACE("killed at the journal's write at " + std::to_string(writesAt[i]));
        testsupport::FaultFsMount journals(drive + "hold-write-after " + std::to_string(writesAt[i]) + "\n");
        ASSERT_TRUE(journals.Mounted()) << journals.Why();
        FEnvironment = {"DISKTEST_JOURNAL_DIR=" + journals.Path()};
        Start({"--capacite", device, "--json"});
        ASSERT_TRUE(journals.WaitUntilHeld()) << FChild->Output();
        ::kill(FChild->Pid(), SIGKILL);
        journals.SetControl("release");
        ASSERT_EQ(FChild->Wait(), -2);
        ++caught;
        const int restored = Run({"--restaurer", device});
        // Cut before its header: nothing was written, the journal only goes, and nothing is left to restore.
        EXPECT_TRUE(restored == 0 || (restored == 2 && JournalsIn(journals.Path()).empty())) << FChild->Output();
        EXPECT_TRUE(Now() == FBefore) << FChild->Output();
        EXPECT_TRUE(JournalsIn(journals.Path()).empty()) << FChild->Output();
        if (HasFailure()) break;
    }
    EXPECT_GE(caught, 4);
    RecordProperty("kill_points", caught);
    RecordProperty("journal_writes", static_cast<int>(writesAt.size()));
}

// A power cut at each flush of the journal in turn, the journal on the fault file system: what was
// written since the file's last flush is dropped, or reaches the medium out of order (later pages
// before an earlier one). The next restore, from what the journal's medium kept: byte for byte as
// before, no journal left.
TEST_F(ProbeRestore, APowerCutAtAnyFlushOfTheJournalLosesNothing) {
    SERVE_OR_SKIP();
    const std::string device = FDrive->Device();
    int cuts = 0;
    for (const std::string mode : {"drop", "reorder"}) {
        for (int flush = 1;; ++flush) {
            SCOPED_TRACE("power cut (" + mode + ") at the journal's flush " + std::to_string(flush));
            testsupport::FaultFsMount journals("capacity " + std::to_string(256 * MiB) + "\nhold-fsync " +
                                               std::to_string(flush) + "\n");
            if (!journals.Mounted()) GTEST_SKIP() << "fault file system not mounted: " << journals.Why();
            FEnvironment = {"DISKTEST_JOURNAL_DIR=" + journals.Path()};
            Start({"--capacite", device, "--json"});
            while (!journals.IsHeld() && !Ended(FChild->Pid())) ::usleep(2000);
            if (!journals.IsHeld()) {  // the probe flushed its journal fewer times: past its end
                EXPECT_EQ(FChild->Wait(), 0) << FChild->Output();
                EXPECT_TRUE(Now() == FBefore);
                break;
            }
            // The machine stops with the power: the program is killed, then its flush, which it waits
            // for whatever the signal, is answered by the cut.
            ::kill(FChild->Pid(), SIGKILL);
            journals.SetControl("cut " + mode + " release");
            ASSERT_EQ(FChild->Wait(), -2);
            const std::vector<std::string> changes = journals.Changes();
            ASSERT_TRUE(std::any_of(changes.begin(), changes.end(),
                                    [](const std::string& change) { return change.rfind("power-cut ", 0) == 0; }));
            ++cuts;
            const int restored = Run({"--restaurer", device});
            EXPECT_TRUE(restored == 0 || (restored == 2 && JournalsIn(journals.Path()).empty())) << FChild->Output();
            EXPECT_TRUE(Now() == FBefore) << FChild->Output();
            EXPECT_TRUE(JournalsIn(journals.Path()).empty()) << FChild->Output();
            if (HasFailure()) return;
        }
    }
    EXPECT_GE(cuts, 6);
    RecordProperty("power_cuts", cuts);
}

}  // namespace
