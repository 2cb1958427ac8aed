// `disktest --surface` as a user runs it: the real program as a child process,
// on image files it made and on faulty images attached to loop devices.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "faultfs/FaultImageMount.h"
#include "platform/EventOutput.h"
#include "support/TempDir.h"

namespace {

// Sixty-four bits wide, so that a product such as 1024 * 1024 * MiB (2^40, the terabyte images
// below) does not overflow an int.
constexpr std::int64_t MiB = 1024 * 1024;
// A user id other than root's, given to Run so that the child meets the device's permissions as an
// ordinary user does.
constexpr int Nobody = 65534;

using testsupport::ChildProcess;
using testsupport::Events;
using testsupport::Named;
using testsupport::StartsWith;

// The line ends are dropped, and a last line without one still counts. A file that cannot be
// opened gives no lines, so callers check the count before they index.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads the whole file into memory, byte for byte; a path that cannot be opened gives an empty
// string. It also serves for a block device, so the device has to stay small.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The JSON contract: test_started first, regions contiguous and covering the
// device once, summary last, every event of the test "surface".
void ExpectSurfaceShape(const std::vector<QJsonObject>& events, std::int64_t size) {
    // front() and back() below need an event to exist, and even the shortest scan has its start
    // and its summary. A fatal failure leaves this helper only, not the test that called it.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().value("event").toString(), "test_started");
    EXPECT_EQ(events.front().value("size").toInteger(), size);
    EXPECT_GE(events.front().value("logical_sector").toInteger(), 512);
    EXPECT_GE(events.front().value("physical_sector").toInteger(), events.front().value("logical_sector").toInteger());
    EXPECT_EQ(events.back().value("event").toString(), "summary");
    // Where the next region must begin. Regions of 0+9 MiB and then 9 MiB+8192 pass; a gap or an
    // overlap fails at the first region that is out of place. The other events may come between
    // regions and do not move it.
    std::int64_t at = 0;
    for (const QJsonObject& event : events) {
        EXPECT_EQ(event.value("test").toString(), "surface");
        const QString name = event.value("event").toString();
        if (name == "region") {
            EXPECT_EQ(event.value("offset").toInteger(), at);
            EXPECT_GT(event.value("length").toInteger(), 0);
            EXPECT_GE(event.value("seconds").toDouble(), 0);
            const QString state = event.value("state").toString();
            EXPECT_TRUE(state == "normal" || state == "slow" || state == "very_slow" || state == "unreadable" ||
                        state == "not_read")
                << state.toStdString();
            // Advanced even when the checks above failed, so a wrong state or time in one region
            // does not make the following offsets fail too.
            at += event.value("length").toInteger();
        } else if (name == "progress") {
            EXPECT_EQ(event.value("step").toString(), "surface");
            EXPECT_EQ(event.value("total").toInteger(), size);
            EXPECT_TRUE(event.contains("done") && event.contains("seconds"));
        } else if (name == "speed") {
            EXPECT_EQ(event.value("step").toString(), "surface");
        } else {
            // The list is closed: a new kind of event in the surface test fails here until it is
            // added.
            EXPECT_TRUE(name == "test_started" || name == "summary" || name == "error") << name.toStdString();
        }
    }
    // The offsets were checked one against the next; this finds a map that stops short of the end
    // or runs past it.
    EXPECT_EQ(at, size) << "the regions cover the device once";
    const QJsonObject summary = events.back();
    for (const char* key : {"result", "bytes_read", "unreadable_bytes", "not_read_bytes", "slow_regions", "seconds",
                            "bytes_per_second", "text"})
        EXPECT_TRUE(summary.contains(key)) << key;
    EXPECT_TRUE(summary.value("slow_regions").isArray());
    // Each byte falls in exactly one of the three counts. With 24 MiB and 8192 bad bytes: 25157632
    // read + 8192 unreadable + 0 not read = 25165824.
    EXPECT_EQ(summary.value("bytes_read").toInteger() + summary.value("unreadable_bytes").toInteger() +
                  summary.value("not_read_bytes").toInteger(),
              size);
}

// Adds nothing to ProgramFixture but the suite's name. Each test gets a new object, hence its own
// FOutput folder and its own FChild.
class SurfaceCommand : public ProgramFixture {};

// Covers two kinds of refusal, both with code 2: a target that cannot be scanned, and a command
// line that is wrong in itself. The messages are compared as beginnings, so more text may follow
// them.
TEST_F(SurfaceCommand, RefusesWhatIsNoDeviceWithCode2) {
    testsupport::TempDir folder;
    // Only the path is put together and no file is made, so opening it fails with the system's "No
    // such file or directory".
    const std::string missing = folder / "introuvable.img";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Common to the cases whose options are accepted but whose target is not. The last two cases
    // fail on the options themselves, so their messages do not carry it.
    const std::string notStarted = "disktest : le test de surface n'a pas pu commencer : ";
    const Case cases[] = {
        {{"--surface", missing}, notStarted + "Impossible d'ouvrir le périphérique \"" + missing + "\". No such file or directory\n"},
        {{"--surface", folder.Path()}, notStarted + "\"" + folder.Path() + "\" n'est ni un périphérique de stockage ni un fichier image : il n'y a rien à lire.\n"},
        {{"--surface", "/dev/null", "--json"}, notStarted + "\"/dev/null\" n'est ni un périphérique de stockage ni un fichier image : il n'y a rien à lire.\n"},
        {{"--surface"}, "disktest : l'option --surface demande un argument\n"},
        {{"--surface", "/dev/null", "--verifier"},
         "disktest : l'option --verifier ne s'applique qu'à --espace-libre et --disque (le test de surface n'écrit rien)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Run puts a new child in FChild each time, so the diagnostics read next belong to this
        // case alone.
        EXPECT_EQ(Run(c.arguments), 2);
        EXPECT_TRUE(StartsWith(FChild->Diagnostics(), c.message)) << FChild->Diagnostics();
    }
    // In JSON the reason comes as an error event and a summary that did not start.
    Run({"--surface", "/dev/null", "--json"});
    // ExpectSurfaceShape does not fit here: a scan that never began has no test_started and no
    // regions, only these two events.
    const std::vector<QJsonObject> events = Events(*FChild);
    ASSERT_EQ(events.size(), 2u) << FChild->Output();
    EXPECT_EQ(events[0].value("event").toString(), "error");
    EXPECT_EQ(events[0].value("context").toString().toStdString(), "Lecture du périphérique /dev/null");
    EXPECT_EQ(events[1].value("result").toString(), "not_started");
}

// Runs the same image twice, once for each form of output, and expects the same figures from both.
TEST_F(SurfaceCommand, ReadsASoundImageFileInTextAndJson) {
    testsupport::TempDir folder;
    // The 512 bytes over are about 0.0005 Mo, so the text still shows 20.00 Mo; the exact count is
    // checked in the JSON run.
    constexpr std::int64_t Size = 20 * MiB + 512;  // its last block shorter than the others
    const std::string image = folder.WriteFile("disque.img", Size, 'z');

    EXPECT_EQ(Run({"--surface", image}), 0) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 1u) << FChild->Output();
    // The time taken varies from run to run, so the line is checked on both sides of it: its
    // beginning here, its byte counts below.
    EXPECT_TRUE(StartsWith(lines[0], "Test de surface : réussi — 20.00 Mo lus en ")) << lines[0];
    EXPECT_NE(lines[0].find(", 0 octet(s) illisibles, 0 octet(s) non lus"), std::string::npos) << lines[0];
    EXPECT_EQ(FChild->Diagnostics(), "");

    EXPECT_EQ(Run({"--surface", image, "--json"}), 0) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = Events(*FChild);
    ExpectSurfaceShape(events, Size);
    EXPECT_EQ(events.front().value("path").toString().toStdString(), image);
    EXPECT_EQ(events.back().value("result").toString(), "passed");
    EXPECT_EQ(events.back().value("bytes_read").toInteger(), Size);
    EXPECT_TRUE(StartsWith(events.back().value("text").toString().toStdString(), "Test de surface : réussi — 20.00 Mo lus en "));
}

// One image carries both faults, so the test also shows that a slow block is not counted as
// unreadable, and that bad sectors do not keep the scan from reading what follows them.
TEST_F(SurfaceCommand, UnreadableSectorsFailWithTheirLineAndCode1) {
    // Also a slow block: 4 MiB at 4 MB/s, a second where the others take milliseconds.
    constexpr std::int64_t Size = 24 * MiB;
    // Each line gives a range as start+length, and the slow one a rate in bytes per second:
    // 4194304 / 4000000 is about 1.05 s. The slow range starts on a multiple of 4 MiB and is one
    // block long, so it fills a block exactly.
    MOUNT_IMAGE_OR_SKIP(drive, "size " + std::to_string(Size) + "\neio " + std::to_string(9 * MiB) + "+8192\nslow " +
                                   std::to_string(16 * MiB) + "+" + std::to_string(4 * MiB) + " 4000000\n");
    ASSERT_TRUE(drive.Attach(true)) << drive.Why();
    // Both offsets in the line are inclusive: 8192 bytes from 9437184 end at 9445375, hence the
    // 8191.
    const std::string line = "[Erreur] Lecture du périphérique " + drive.Device() + ": secteurs illisibles de l'octet " +
                             std::to_string(9 * MiB) + " à l'octet " + std::to_string(9 * MiB + 8191) + " (8.00 Ko)";

    EXPECT_EQ(Run({"--surface", drive.Device()}), 1) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 2u) << FChild->Output();
    EXPECT_EQ(lines[0], line);
    // 24 MiB less 8 KiB is 23.992 Mo, shown as 23.99: the unreadable bytes are not counted as
    // read.
    EXPECT_TRUE(StartsWith(lines[1], "Test de surface : échec — 23.99 Mo lus en ")) << lines[1];
    EXPECT_NE(lines[1].find(", 8.00 Ko illisibles, 0 octet(s) non lus"), std::string::npos) << lines[1];

    EXPECT_EQ(Run({"--json", "--surface", drive.Device()}), 1);
    const std::vector<QJsonObject> events = Events(*FChild);
    ExpectSurfaceShape(events, Size);
    const auto errors = Named(events, "error");
    // The whole run makes a single error, however many sectors it spans.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].value("line").toString().toStdString(), line);
    EXPECT_EQ(errors[0].value("context").toString().toStdString(), "Lecture du périphérique " + drive.Device());
    EXPECT_EQ(events.back().value("result").toString(), "failed");
    EXPECT_EQ(events.back().value("unreadable_bytes").toInteger(), 8192);
    EXPECT_EQ(events.back().value("not_read_bytes").toInteger(), 0);
    const QJsonArray slow = events.back().value("slow_regions").toArray();
    // The bad sectors at 9 MiB must not appear in this list, even if trying to read them took
    // long.
    ASSERT_EQ(slow.size(), 1) << FChild->Output();
    EXPECT_EQ(slow[0].toObject().value("offset").toInteger(), 16 * MiB);
    EXPECT_EQ(slow[0].toObject().value("length").toInteger(), 4 * MiB);
    // Very slow on a quiet machine; a sanitizer slows the rest too, and may make it only slow.
    const QString slowState = slow[0].toObject().value("state").toString();
    EXPECT_TRUE(slowState == "very_slow" || slowState == "slow") << slowState.toStdString();
    // The map shows it too: the region over it is very slow or slow (never joined with the unreadable run).
    for (const QJsonObject& region : Named(events, "region")) {
        // The end is exclusive. Neighbouring blocks may be joined in one region, so the region is
        // found by the byte it contains and not by an exact offset; as the map covers the device
        // once, just one region holds each byte looked for.
        const std::int64_t from = region.value("offset").toInteger(), to = from + region.value("length").toInteger();
        if (from <= 16 * MiB && to > 16 * MiB) {
            const QString state = region.value("state").toString();
            EXPECT_TRUE(state == "very_slow" || state == "slow") << state.toStdString();
        }
        if (from <= 9 * MiB && to > 9 * MiB) {
            EXPECT_EQ(region.value("state").toString(), "unreadable");
        }
    }
}

// [first, last + 1) of each unreadable run its error line names, in order.
std::vector<std::pair<std::int64_t, std::int64_t>> RunsOfTheLines(const std::vector<QJsonObject>& errors) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (const QJsonObject& error : errors) {
        const std::string message = error.value("message").toString().toStdString();
        // A message that does not parse leaves -1 in both and gives the run (-1, 0), which equals
        // no real one. The check is EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        std::int64_t first = -1, last = -1;
        EXPECT_EQ(std::sscanf(message.c_str(), "secteurs illisibles de l'octet %" SCNd64 " à l'octet %" SCNd64, &first,
                              &last),
                  2)
            << message;
        // The line names the last bad byte, the pair the byte after it: 5246976 to 5255167 becomes
        // (5246976, 5255168).
        runs.emplace_back(first, last + 1);
    }
    return runs;
}

// Thirty small unreadable runs 16 MiB apart on a fast device: the regions told
// unreadable are the error lines' runs to the byte, and add up to the summary's.
TEST_F(SurfaceCommand, TheRegionsToldUnreadableAreTheRunsOfTheErrorLines) {
    constexpr std::int64_t Size = 512 * MiB, RunBytes = 8192;
    std::string medium = "size " + std::to_string(Size) + "\n";
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (int i = 0; i < 30; ++i) {
        // Neither end of a run falls on a 4 MiB boundary: the first starts at 5246976, 1 MiB +
        // 4096 into its block. A scan that told whole blocks unreadable would therefore fail. The
        // last run starts at 469 MiB + 4096, well inside the 512 MiB.
        const std::int64_t at = i * 16 * MiB + 5 * MiB + 4096;
        medium += "eio " + std::to_string(at) + "+" + std::to_string(RunBytes) + "\n";
        runs.emplace_back(at, at + RunBytes);
    }
    MOUNT_IMAGE_OR_SKIP(drive, medium);
    ASSERT_TRUE(drive.Attach(true)) << drive.Why();

    EXPECT_EQ(Run({"--surface", drive.Device(), "--json"}), 1) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = Events(*FChild);
    ExpectSurfaceShape(events, Size);
    // Compares order as well as values: the errors must come by rising offset, one for each run.
    EXPECT_EQ(RunsOfTheLines(Named(events, "error")), runs);
    std::vector<std::pair<std::int64_t, std::int64_t>> told;
    std::int64_t unreadable = 0;
    for (const QJsonObject& region : Named(events, "region")) {
        if (region.value("state").toString() != "unreadable") continue;
        const std::int64_t from = region.value("offset").toInteger(), to = from + region.value("length").toInteger();
        unreadable += to - from;
        // One run may be told as several regions that touch, so these are joined before the
        // comparison: 5246976 to 5251072 and 5251072 to 5255168 count as one. This relies on the
        // regions coming in order, as ExpectSurfaceShape has checked.
        if (!told.empty() && told.back().second == from)
            told.back().second = to;
        else
            told.emplace_back(from, to);
    }
    EXPECT_EQ(told, runs);
    // Summed from the regions as they were told, before any joining: 30 * 8192 = 245760 bytes.
    EXPECT_EQ(unreadable, 30 * RunBytes);
    EXPECT_EQ(events.back().value("unreadable_bytes").toInteger(), 30 * RunBytes);
    EXPECT_EQ(events.back().value("not_read_bytes").toInteger(), 0);
}

TEST_F(SurfaceCommand, AnOrdinaryUserIsToldHowToGetTheRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device and run a test as another user";
    MOUNT_IMAGE_OR_SKIP(drive, "size " + std::to_string(4 * MiB) + "\n");
    ASSERT_TRUE(drive.Attach(true)) << drive.Why();
    // The device is attached as root and only the child runs as Nobody. Code 2 says the test did
    // not start; code 1 is for a scan that found errors.
    EXPECT_EQ(Run({"--surface", drive.Device()}, Nobody), 2);
    // Compared whole, unlike the other refusals: nothing may follow the advice, and the command it
    // gives must name this very device.
    EXPECT_EQ(FChild->Diagnostics(), "disktest : lecture de " + drive.Device() +
                                         " refusée (permission). Lancez : sudo disktest --surface " + drive.Device() +
                                         "\n");
}

TEST_F(SurfaceCommand, ASignalStopsTheScanWithItsCode) {
    // Two seconds a block of 4 MiB: the signal comes during the scan.
    constexpr std::int64_t Size = 64 * MiB;
    // 4194304 / 2097152 gives the two seconds a block. The 16 blocks would take 32 s, so a scan
    // that ignored the signal could not end within the bound below.
    MOUNT_IMAGE_OR_SKIP(drive, "size " + std::to_string(Size) + "\nslow 0+" + std::to_string(Size) + " 2097152\n");
    ASSERT_TRUE(drive.Attach(true)) << drive.Why();
    // The codes follow the shell's convention of 128 plus the signal's number: 128 + 2 for SIGINT,
    // 128 + 15 for SIGTERM.
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        // Run would wait for the end, and the signal has to be sent while the child is still
        // reading.
        FChild = std::make_unique<ChildProcess>(FProgram, std::vector<std::string>{"--surface", drive.Device(), "--json"},
                                                FOutput.Path());
        // Time for the program to start and to be in its second block, which would end about 4 s
        // after the scan began.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const auto start = std::chrono::steady_clock::now();
        ::kill(FChild->Pid(), signal);
        EXPECT_EQ(FChild->Wait(), code);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the block under way, then the end";
        const std::vector<QJsonObject> events = Events(*FChild);
        // A stopped scan still owes a complete map and a summary: what was not reached is told as
        // not_read, so the regions cover the device here too.
        ExpectSurfaceShape(events, Size);
        EXPECT_EQ(events.back().value("result").toString(), "stopped");
        EXPECT_GT(events.back().value("not_read_bytes").toInteger(), 0);
    }
}

// --sortie: the lines go to the file named, emptied first, and nothing to standard output.
TEST_F(SurfaceCommand, TheOutputOptionSendsTheLinesToAFile) {
    testsupport::TempDir folder;
    constexpr std::int64_t Size = 20 * MiB + 512;
    const std::string image = folder.WriteFile("disque.img", Size, 'z');
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // If the file were not emptied first, the '#' left after the program's lines would show as
        // one more line and fail the checks below.
        const std::string output = folder.WriteFile("sortie.txt", 64 * 1024, '#');  // longer than what comes
        std::vector<std::string> arguments{"--surface", image, "--sortie", output};
        if (json) arguments.push_back("--json");
        EXPECT_EQ(Run(arguments), 0) << FChild->Diagnostics();
        EXPECT_EQ(FChild->Output(), "");
        EXPECT_EQ(FChild->Diagnostics(), "");
        const std::vector<std::string> lines = LinesOf(output);
        if (json) {
            ExpectSurfaceShape(Events(lines), Size);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(StartsWith(lines[0], "Test de surface : réussi — 20.00 Mo lus en ")) << lines[0];
        }
    }
}

// Nothing is written, emptied or opened for writing that would lose data: the
// scanned image itself, a block device; and the option goes with --surface only.
TEST_F(SurfaceCommand, TheOutputOptionRefusesWhatItMustNotWrite) {
    testsupport::TempDir folder;
    const std::string image = folder.WriteFile("disque.img", 4 * MiB, 'z');
    // Not created here. Two of the cases name it in a command that is refused for another reason,
    // and the last check expects it still not to exist.
    const std::string output = folder / "sortie.txt";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--surface", image, "--sortie", image}, "\"" + image + "\" est le fichier que le test lit : la sortie doit aller ailleurs.\n"},
        {{"--surface", image, "--json", "--sortie=" + folder / "introuvable/sortie.txt"},
         "Impossible d'ouvrir la sortie \"" + folder / "introuvable/sortie.txt" + "\". No such file or directory\n"},
        {{"--analyser", folder.Path(), "--sortie", output}, "l'option --sortie ne s'applique qu'à --surface, --capacite, --restaurer, --sante et --performances --lecture-seule\n"},
        {{"--surface", image, "--sortie"}, "l'option --sortie demande un argument\n"},
        {{"--surface", image, "--sortie", output, "--sortie", output}, "l'option --sortie est donnée deux fois\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(Run(c.arguments), 2);
        EXPECT_TRUE(StartsWith(FChild->Diagnostics(), "disktest : " + c.message)) << FChild->Diagnostics();
        // Even with --json the refusal goes to the diagnostics alone when the output named cannot
        // be used; standard output does not take its place.
        EXPECT_EQ(FChild->Output(), "");
    }
    // Compares every byte and the length, so an image that was emptied, cut short or written over
    // at its start is noticed.
    EXPECT_EQ(Contents(image), std::string(4 * MiB, 'z'));
    EXPECT_FALSE(std::ifstream(output).good()) << "no output made for a refused command";
}

TEST_F(SurfaceCommand, TheOutputOptionRefusesABlockDevice) {
    MOUNT_IMAGE_OR_SKIP(drive, "size " + std::to_string(4 * MiB) + "\n");
    ASSERT_TRUE(drive.Attach(false)) << drive.Why();  // writable: only the program's refusal keeps it as it is
    // Lines written to the device would begin at its first byte, so the first MiB is enough to
    // show a change.
    const std::string before = Contents(drive.Device()).substr(0, 1 * MiB);
    // The device is both scanned and named as output; the message expected is the one about
    // devices, not the one about the file the test reads.
    EXPECT_EQ(Run({"--surface", drive.Device(), "--json", "--sortie", drive.Device()}), 2);
    EXPECT_EQ(FChild->Diagnostics(), "disktest : \"" + drive.Device() +
                                         "\" est un périphérique : la sortie ne va que dans un fichier ou dans un tube.\n");
    EXPECT_EQ(Contents(drive.Device()).substr(0, 1 * MiB), before);
}

// A reader of a FIFO named by --sortie that goes away stops the scan, as a
// closed standard output does: code 141, no word about it.
TEST_F(SurfaceCommand, AReaderOfTheOutputThatGoesAwayStopsTheScan) {
    testsupport::TempDir folder;
    // Holes read at memory speed, yet a terabyte takes minutes: the scan still runs when the reader goes.
    const std::string image = folder / "vaste.img";
    // The file is made empty and then lengthened to 2^40 bytes, so it is all hole and takes next
    // to no disk space.
    ASSERT_EQ(::truncate(folder.WriteFile("vaste.img", 0).c_str(), 1024 * 1024 * MiB), 0);
    const std::string fifo = folder / "tube";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FChild = std::make_unique<ChildProcess>(FProgram, std::vector<std::string>{"--surface", image, "--json", "--sortie", fifo},
                                            FOutput.Path());
    // Not blocking, so that a program that never opens its end cannot hold the test.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Two whole lines show that the scan is past its test_started event and writing to the FIFO.
    // The deadline ends the wait if the program writes nothing; the checks below then fail.
    while (std::count(lines.begin(), lines.end(), '\n') < 2 && std::chrono::steady_clock::now() < deadline) {
        char byte = 0;
        if (::read(reader, &byte, 1) == 1) {
            lines.push_back(byte);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no writer yet, or nothing written yet
        }
    }
    ::close(reader);
    // 141 is 128 + 13, the number of SIGPIPE.
    EXPECT_EQ(FChild->Wait(), 141) << FChild->Diagnostics();
    EXPECT_EQ(FChild->Output(), "");
    EXPECT_EQ(FChild->Diagnostics(), "");
    EXPECT_TRUE(StartsWith(lines, R"({"event":"test_started","test":"surface","path":")" + image + "\"")) << lines;
}

// A reader of standard output that takes nothing (its pipe full before the
// scan starts) is given up once the bound has passed, as a closed one: the
// scan stops, code 141, no word about it, nothing of its lines written.
TEST_F(SurfaceCommand, AReaderThatTakesNothingStopsTheScan) {
    testsupport::TempDir folder;
    const std::string image = folder / "vaste.img";
    ASSERT_EQ(::truncate(folder.WriteFile("vaste.img", 0).c_str(), 1024 * 1024 * MiB), 0);
    int ends[2] = {-1, -1};
    // Close-on-exec keeps the reading end out of the child. The test holds that end open until the
    // child is gone, so the child's writes find a full pipe, not a broken one, and only the
    // program's own bound can end the wait.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Filled through a description of the test's own: the child's end keeps blocking.
    const int fill = ::open(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fill, 0);
    std::size_t filled = 0;
    // A write this small to a pipe that does not block goes in whole or not at all. Pieces of 4096
    // fill it quickly, and single bytes then take up any room left, so that not one byte of a line
    // fits.
    for (const std::size_t piece : {std::size_t{4096}, std::size_t{1}}) {
        const std::string zeros(piece, '\0');
        while (::write(fill, zeros.data(), piece) == static_cast<ssize_t>(piece)) filled += piece;
    }
    ::close(fill);
    testsupport::ChildOptions options;
    options.outputFd = ends[1];
    const auto start = std::chrono::steady_clock::now();
    FChild = std::make_unique<ChildProcess>(FProgram, std::vector<std::string>{"--surface", image, "--json"},
                                            FOutput.Path(), options);
    ::close(ends[1]);
    EXPECT_EQ(FChild->Wait(), 141) << FChild->Diagnostics();
    // The bound is taken from the program's own constant, so the test follows if it changes; the
    // five seconds are for starting and ending.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(platform::ReaderPatienceMs) + std::chrono::seconds(5));
    EXPECT_EQ(FChild->Diagnostics(), "");
    std::string taken;
    char buffer[65536];
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);  // the child gone, all there is can be read at once
    for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        taken.append(buffer, static_cast<std::size_t>(count));
    ::close(ends[0]);
    // The pipe must hold just the zeros put in beforehand: one byte more would be part of a line
    // that got through.
    EXPECT_EQ(taken, std::string(filled, '\0')) << "written to a reader given up";
}

}  // namespace
