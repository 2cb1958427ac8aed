// `disktest --capacite` and `--restaurer` as a user runs them: the real program
// as a child process, on faulty images attached to loop devices with direct
// I/O and on image files. The verdict and its figures in text and in JSON; a
// probe killed, interrupted or stopped at a known request (the image's daemon
// holds it), then the device's content exactly as before and no journal left;
// refusals that write nothing, among them a device or an image that someone
// else uses (a loop device over it, another process writing, swap, a
// write-protected device).
#include <gtest/gtest.h>

#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "PseudoTerminal.h"
#include "engine/probe/ProbePlan.h"
#include "faultfs/FaultImageMount.h"
#include "faultfs/ImageContent.h"
#include "platform/EventOutput.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;
constexpr int Nobody = 65534;

using testsupport::Events;
using testsupport::FaultImageMount;
using testsupport::Named;
using testsupport::StartsWith;

std::string Size(std::int64_t bytes) { return std::to_string(bytes); }

class ProbeCommand : public ProgramFixture {
protected:
    void SetUp() override { FEnvironment = {"DISKTEST_JOURNAL_DIR=" + FJournals.Path()}; }

    std::size_t JournalsLeft() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FJournals.Path())) ++count;
        return count;
    }

    // A refusal or a usage error: a probe that did not start, or nothing at all, on standard output.
    void ExpectNotStarted() const {
        const std::vector<std::string> lines = FChild->OutputLines();
        if (!lines.empty()) {
            EXPECT_TRUE(lines.back() == "Sonde de capacité : non lancée" || lines.back() == "Restauration : non lancée")
                << FChild->Output();
        }
        for (const std::string& line : lines)
            EXPECT_TRUE(line == lines.back() || StartsWith(line, "[Erreur] ")) << line;
    }

    testsupport::TempDir FJournals;
};

// The steps of the JSON output, in order.
std::vector<std::string> Steps(const std::vector<QJsonObject>& events) {
    std::vector<std::string> steps;
    for (const QJsonObject& step : Named(events, "step")) steps.push_back(step.value("step").toString().toStdString());
    return steps;
}

// The JSON contract of a probe that ran to its verdict: test_started first,
// every place inside the device, rounds in order, the restore last, the
// summary's figures agreeing with the places.
void ExpectProbeShape(const std::vector<QJsonObject>& events, const std::string& device, std::int64_t size,
                      const std::string& journals) {
    ASSERT_GE(events.size(), 3u);
    const QJsonObject started = events.front();
    EXPECT_EQ(started.value("event").toString(), "test_started");
    EXPECT_EQ(started.value("path").toString().toStdString(), device);
    EXPECT_EQ(started.value("size").toInteger(), size);
    EXPECT_EQ(started.value("logical_sector").toInteger(), 512);
    EXPECT_EQ(started.value("place_bytes").toInteger(), 4096);
    EXPECT_TRUE(StartsWith(started.value("journal").toString().toStdString(), journals + "/"))
        << started.value("journal").toString().toStdString();
    EXPECT_EQ(events.back().value("event").toString(), "summary");

    const std::vector<std::string> steps = Steps(events);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
              (std::vector<std::string>{"save", "write", "read"}));
    EXPECT_EQ(steps.back(), "restore");
    EXPECT_EQ(steps.size() % 3, 1u) << "save, write and read per round, then the restore";

    std::int64_t firstRound = 0, lastRound = 1;
    for (const QJsonObject& event : events) {
        EXPECT_EQ(event.value("test").toString(), "capacity");
        if (event.value("event").toString() != "probe") continue;
        const std::int64_t offset = event.value("offset").toInteger(), length = event.value("length").toInteger();
        EXPECT_EQ(length, 4096);
        EXPECT_EQ(offset % 4096, 0);
        EXPECT_TRUE(offset >= 0 && offset + length <= size) << offset;
        const QString state = event.value("state").toString();
        EXPECT_TRUE(state == "kept" || state == "overwritten" || state == "lost" || state == "unreadable")
            << state.toStdString();
        const std::int64_t round = event.value("round").toInteger();
        EXPECT_TRUE(round == lastRound || round == lastRound + 1) << round;
        lastRound = round;
        if (round == 1) ++firstRound;
    }
    EXPECT_EQ(firstRound, started.value("places").toInteger());
    const QJsonObject summary = events.back();
    EXPECT_EQ(summary.value("places").toInteger(), static_cast<std::int64_t>(Named(events, "probe").size()));
    EXPECT_EQ(summary.value("claimed_bytes").toInteger(), size);
    EXPECT_EQ(summary.value("last_good_sector").toInteger(),
              summary.value("real_capacity_bytes").toInteger() / 512 - 1);
    EXPECT_GE(summary.value("seconds").toDouble(), 0);
}

TEST_F(ProbeCommand, TellsACounterfeitFromASoundDeviceInTextAndJson) {
    struct Case {
        const char* name;
        std::int64_t claimed;
        std::string medium;
        int exitCode;
        const char* verdict;
        std::int64_t capacity;  // the real one: the probe's may be up to a MiB short of it, never more
        const char* words;      // the verdict in the summary line
    };
    const Case cases[] = {
        {"wraps at 128 MiB", GiB, "wrap " + Size(128 * MiB), 1, "wraps", 128 * MiB,
         "contrefaçon (ses adresses bouclent)"},
        {"loses what is written past 100 MiB", GiB, "limbo " + Size(100 * MiB), 1, "loses_writes", 100 * MiB,
         "contrefaçon (ce qui est écrit au-delà de sa capacité est perdu : il se relit en zéros)"},
        {"sound", 256 * MiB, "", 0, "authentic", 256 * MiB, "authentique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(c.claimed) + "\n" + c.medium + "\n");
        ASSERT_TRUE(drive.Attach()) << drive.Why();
        const std::string device = drive.Device();

        EXPECT_EQ(Run({"--capacite", device}), c.exitCode) << FChild->Diagnostics();
        const std::vector<std::string> lines = FChild->OutputLines();
        ASSERT_GE(lines.size(), 2u) << FChild->Output();
        EXPECT_TRUE(StartsWith(lines[lines.size() - 2],
                               "[Info] Sonde du périphérique " + device + ": contenu d'origine restauré : "))
            << FChild->Output();
        const std::string summary = lines.back();
        EXPECT_TRUE(
            StartsWith(summary, "Sonde de capacité : " + std::string(c.words) + " — capacité réelle probable : "))
            << summary;
        EXPECT_EQ(FChild->Diagnostics(), "");
        EXPECT_EQ(JournalsLeft(), 0u);

        EXPECT_EQ(Run({"--capacite", device, "--json"}), c.exitCode) << FChild->Diagnostics();
        const std::vector<QJsonObject> events = Events(*FChild);
        ExpectProbeShape(events, device, c.claimed, FJournals.Path());
        const QJsonObject& last = events.back();
        EXPECT_EQ(last.value("result").toString(), c.exitCode == 0 ? "passed" : "failed");
        EXPECT_EQ(last.value("verdict").toString().toStdString(), c.verdict);
        const std::int64_t capacity = last.value("real_capacity_bytes").toInteger();
        EXPECT_LE(capacity, c.capacity);
        EXPECT_GT(capacity, c.capacity - MiB);
        EXPECT_EQ(last.value("text").toString().toStdString(), summary) << "the same probe, the same verdict";
        EXPECT_NE(summary.find(" (" + Size(capacity) + " octets) sur "), std::string::npos) << summary;
        EXPECT_NE(summary.find("dernier secteur utilisable : " + Size(capacity / 512 - 1)), std::string::npos)
            << summary;
        EXPECT_EQ(JournalsLeft(), 0u);

        const auto places = Named(events, "probe");
        const auto count = [&](const char* state) {
            return std::count_if(places.begin(), places.end(),
                                 [&](const QJsonObject& place) { return place.value("state").toString() == state; });
        };
        const std::int64_t rounds = places.back().value("round").toInteger();
        if (c.exitCode == 0) {
            EXPECT_EQ(count("kept"), static_cast<std::ptrdiff_t>(places.size()));
            EXPECT_EQ(rounds, 1);
            EXPECT_EQ(capacity, c.claimed);
        } else if (std::string(c.verdict) == "wraps") {
            EXPECT_GT(count("overwritten"), 0);
        } else {
            // The boundary narrowed in further rounds; the capacity lies between the places kept and those lost.
            EXPECT_GT(rounds, 1);
            for (const QJsonObject& place : places) {
                const std::int64_t end = place.value("offset").toInteger() + place.value("length").toInteger();
                if (place.value("state").toString() == "kept") {
                    EXPECT_LE(end, capacity);
                } else if (place.value("state").toString() == "lost") {
                    EXPECT_GT(end, capacity);
                }
            }
        }
    }
}

TEST_F(ProbeCommand, AnImageFileIsProbedAndLeftAsItWas) {
    // An image file of one's own needs no rights: this also runs as an ordinary user.
    testsupport::TempDir folder;
    constexpr std::int64_t Claimed = 48 * MiB;
    const std::string image = folder.WriteFile("cle.img", Claimed, '\0');
    ASSERT_TRUE(testsupport::FillImage(image, Claimed, 11));
    const std::size_t before = testsupport::ImageHash(image, Claimed);

    EXPECT_EQ(Run({"--capacite", image, "--json"}), 0) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = Events(*FChild);
    ExpectProbeShape(events, image, Claimed, FJournals.Path());
    EXPECT_EQ(events.back().value("verdict").toString(), "authentic");
    EXPECT_EQ(events.back().value("real_capacity_bytes").toInteger(), Claimed);
    EXPECT_EQ(testsupport::ImageHash(image, Claimed), before) << "the content changed";
    EXPECT_EQ(JournalsLeft(), 0u);
}

// On a terminal, as the other tests do, one line on standard error refreshed
// in place: each step, then the places read back; erased before the summary.
// With --json the events tell it, and the terminal shows nothing.
TEST_F(ProbeCommand, OnATerminalTheProbeShowsItsStepsOnOneLine) {
    testsupport::TempDir folder;
    constexpr std::int64_t Claimed = 48 * MiB;
    const std::string image = folder.WriteFile("cle.img", Claimed, '\0');
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        testsupport::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.Opened()) << std::strerror(errno);
        testsupport::ChildOptions options;
        options.environment = FEnvironment;
        options.diagnosticsFd = terminal.ChildSide();
        std::vector<std::string> arguments{"--capacite", image};
        if (json) arguments.push_back("--json");
        testsupport::ChildProcess probe(FProgram, arguments, FOutput.Path(), options);
        terminal.ChildStarted();
        ASSERT_EQ(probe.Wait(), 0) << probe.Output();
        const std::string shown = terminal.Text();
        if (json) {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(Events(probe).back().value("verdict").toString(), "authentic");
            continue;
        }
        std::size_t at = 0;
        for (const std::string step : {"Sauvegarde du contenu\033[K", "Écriture des marques\033[K", "Relecture — 0/",
                                       " emplacements relus\033[K", "Restauration du contenu d'origine — "}) {
            const std::size_t found = shown.find(step, at);
            ASSERT_NE(found, std::string::npos) << step << " after " << at << " in " << shown;
            at = found + step.size();
        }
        EXPECT_TRUE(StartsWith(shown, "\rSonde : Sauvegarde du contenu")) << shown;
        EXPECT_TRUE(shown.ends_with("\r\033[K")) << "the line is erased at the end: " << shown;
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        const std::vector<std::string> lines = probe.OutputLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(StartsWith(lines.back(), "Sonde de capacité : authentique")) << lines.back();
    }
    EXPECT_EQ(JournalsLeft(), 0u);
}

// A probe caught at a known request: the image's daemon holds the n-th read or
// write of a place in the middle of the device (away from the start and the
// end, which a udev probe may read after a device was written).
struct Caught {
    const char* name;
    FaultImageMount::Request request;
    int nth;           // 1: the probe's own write, or the save's read; 2: the restore's write, or the read-back
    const char* step;  // the step the probe is in, from its JSON events
};

class CaughtProbe : public ProbeCommand {
protected:
    static constexpr std::int64_t Claimed = 64 * MiB;

    void SetUp() override {
        ProbeCommand::SetUp();
        FDrive = std::make_unique<FaultImageMount>("size " + Size(Claimed) + "\n");
        if (!FDrive->Mounted()) GTEST_SKIP() << "faulty image not served: " << FDrive->Why();
        ASSERT_TRUE(FDrive->Attach()) << FDrive->Why();
        ASSERT_TRUE(testsupport::FillImage(FDrive->Device(), Claimed, 5));
        FBefore = testsupport::ImageHash(FDrive->Device(), Claimed);
        const std::vector<std::int64_t> places = engine::FirstRoundPlaces({Claimed});
        FMiddle = *std::min_element(places.begin(), places.end(), [](std::int64_t a, std::int64_t b) {
            return std::abs(a - Claimed / 2) < std::abs(b - Claimed / 2);
        });
    }

    // Starts `option DEV --json`, waits until it is held at `caught`, then sends `signal`.
    void StartAndSignal(const Caught& caught, int signal, const char* option = "--capacite") {
        FDrive->Hold(caught.request, FMiddle, caught.nth);
        Start({option, FDrive->Device(), "--json"});
        const bool held = FDrive->WaitUntilHeld();
        if (held) ::kill(FChild->Pid(), signal);
        FDrive->Release();
        ASSERT_TRUE(held) << "the probe never reached the place at " << FMiddle << ": " << FChild->Output();
    }

    bool ContentAsBefore() const { return testsupport::ImageHash(FDrive->Device(), Claimed) == FBefore; }

    std::unique_ptr<FaultImageMount> FDrive;
    std::size_t FBefore = 0;
    std::int64_t FMiddle = 0;
};

TEST_F(CaughtProbe, AKilledProbeIsRestoredByTheNextCommand) {
    const std::string device = FDrive->Device();
    const std::string restored = "[Info] Restauration du périphérique " + device + ": contenu d'origine restauré : ";
    const std::string nothingToDo = "[Info] Restauration du périphérique " + device + ": " + device +
                                    " porte déjà son contenu d'origine, sans marque de la sonde";
    const Caught points[] = {
        {"killed while saving", FaultImageMount::Request::Read, 1, "save"},
        {"killed while writing", FaultImageMount::Request::Write, 1, "write"},
        {"killed while reading back", FaultImageMount::Request::Read, 2, "read"},
        {"killed while restoring", FaultImageMount::Request::Write, 2, "restore"},
    };
    for (const Caught& point : points) {
        SCOPED_TRACE(point.name);
        StartAndSignal(point, SIGKILL);
        EXPECT_EQ(FChild->Wait(), -2);
        const std::vector<std::string> steps = Steps(Events(*FChild));
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), point.step);
        EXPECT_EQ(JournalsLeft(), 1u) << "the journal stays until the device is restored";
        if (std::string(point.step) != "save") {
            EXPECT_FALSE(ContentAsBefore()) << "the probe had written";
        }

        EXPECT_EQ(Run({"--restaurer", device}), 0) << FChild->Diagnostics();
        const std::vector<std::string> lines = FChild->OutputLines();
        ASSERT_EQ(lines.size(), 2u) << FChild->Output();
        // Killed before any write: the device already holds its content, and the journal only goes.
        EXPECT_TRUE(StartsWith(lines[0], std::string(point.step) == "save" ? nothingToDo : restored)) << lines[0];
        EXPECT_TRUE(ContentAsBefore());
        EXPECT_EQ(JournalsLeft(), 0u);
    }

    // A restore killed in its turn keeps the journal; a new probe of the device
    // restores what was left first, then probes it.
    StartAndSignal(points[2], SIGKILL);
    EXPECT_EQ(FChild->Wait(), -2);
    StartAndSignal({"killed while restoring", FaultImageMount::Request::Write, 1, "restore_earlier"}, SIGKILL,
                   "--restaurer");
    EXPECT_EQ(FChild->Wait(), -2);
    EXPECT_EQ(Steps(Events(*FChild)), std::vector<std::string>{"restore_earlier"});
    EXPECT_EQ(JournalsLeft(), 1u);
    EXPECT_EQ(Run({"--capacite", device}), 0) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    const std::string probe = "[Info] Sonde du périphérique " + device + ": ";
    ASSERT_EQ(lines.size(), 4u) << FChild->Output();
    EXPECT_EQ(lines[0], probe +
                            "un journal d'une sonde interrompue a été trouvé : le contenu du périphérique est "
                            "d'abord restauré.");
    EXPECT_TRUE(StartsWith(lines[1], probe + "contenu d'origine restauré : ")) << lines[1];
    EXPECT_TRUE(StartsWith(lines[2], probe + "contenu d'origine restauré : ")) << lines[2];
    EXPECT_TRUE(StartsWith(lines[3], "Sonde de capacité : authentique — capacité réelle probable : 64.00 Mo"))
        << lines[3];
    EXPECT_TRUE(ContentAsBefore());
    EXPECT_EQ(JournalsLeft(), 0u);
}

TEST_F(CaughtProbe, ASignalStopsTheProbeWhichRestoresTheDeviceFirst) {
    const struct {
        int signal;
        int exitCode;
        Caught point;
    } cases[] = {
        {SIGINT, 130, {"SIGINT while writing", FaultImageMount::Request::Write, 1, "write"}},
        {SIGTERM, 143, {"SIGTERM while reading back", FaultImageMount::Request::Read, 2, "read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.name);
        StartAndSignal(c.point, c.signal);
        EXPECT_EQ(FChild->Wait(), c.exitCode) << FChild->Diagnostics();
        // The stop is seen at the next place or range, once the signal's watch has told it.
        const std::vector<QJsonObject> events = Events(*FChild);
        const std::vector<std::string> steps = Steps(events);
        ASSERT_FALSE(steps.empty()) << FChild->Output();
        EXPECT_NE(std::find(steps.begin(), steps.end(), c.point.step), steps.end());
        EXPECT_EQ(steps.back(), "restore");
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "save"), 1) << "no further round";
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().value("result").toString(), "stopped");
        EXPECT_TRUE(events.back().value("verdict").isNull());
        EXPECT_EQ(events.back().value("text").toString().toStdString(), "Sonde de capacité : arrêtée");
        bool restoreTold = false;
        for (const QJsonObject& notice : Named(events, "notice"))
            restoreTold = restoreTold || notice.value("line").toString().contains("contenu d'origine restauré");
        EXPECT_TRUE(restoreTold) << FChild->Output();
        EXPECT_TRUE(ContentAsBefore());
        EXPECT_EQ(JournalsLeft(), 0u);
    }
}

TEST_F(CaughtProbe, ASecondCommandOnADeviceBeingProbedIsRefusedAndLeavesTheJournal) {
    FDrive->Hold(FaultImageMount::Request::Read, FMiddle, 2);
    Start({"--capacite", FDrive->Device()});
    ASSERT_TRUE(FDrive->WaitUntilHeld());
    testsupport::TempDir secondOutput;
    testsupport::ChildOptions options;
    options.environment = FEnvironment;
    // Named by the first probe, which holds it for writing, before the exclusive open would refuse it.
    const std::string first = std::filesystem::path(FProgram).filename().string().substr(0, 15) + ", processus " +
                              std::to_string(FChild->Pid());
    for (const char* option : {"--capacite", "--restaurer"}) {
        SCOPED_TRACE(option);
        testsupport::ChildProcess second(FProgram, {option, FDrive->Device()}, secondOutput.Path(), options);
        EXPECT_EQ(second.Wait(), 2);
        EXPECT_NE(second.Diagnostics().find(": " + FDrive->Device() + " est ouvert en écriture par d'autres programmes (" +
                                            first + ") : fermez-les avant la sonde, qui écrit dessus.\n"),
                  std::string::npos)
            << second.Diagnostics();
        EXPECT_EQ(JournalsLeft(), 1u) << "the first probe's journal";
    }
    FDrive->Release();
    EXPECT_EQ(FChild->Wait(), 0) << FChild->Output();
    EXPECT_TRUE(ContentAsBefore());
    EXPECT_EQ(JournalsLeft(), 0u);
}

TEST_F(CaughtProbe, ADeviceThatGoesAwayKeepsTheJournalAndSaysHowToRestore) {
    // Gone while the probe reads its places back: what it wrote is still on the device.
    FDrive->Hold(FaultImageMount::Request::Read, FMiddle, 2);
    Start({"--capacite", FDrive->Device(), "--json"});
    ASSERT_TRUE(FDrive->WaitUntilHeld());
    FDrive->SetControl("vanish release");
    EXPECT_EQ(FChild->Wait(), 1) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = Events(*FChild);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("result").toString(), "failed");
    EXPECT_TRUE(events.back().value("verdict").isNull()) << FChild->Output();
    EXPECT_NE(FChild->Output().find("lancez disktest --restaurer " + FDrive->Device()), std::string::npos)
        << FChild->Output();
    EXPECT_EQ(JournalsLeft(), 1u);
}

// Neither a restore nor a probe that could not end tells a verdict: their
// summary says what became of them.
TEST_F(CaughtProbe, NoVerdictIsToldWithoutAProbeToItsEnd) {
    StartAndSignal({"killed while reading back", FaultImageMount::Request::Read, 2, "read"}, SIGKILL);
    EXPECT_EQ(FChild->Wait(), -2);
    EXPECT_EQ(Run({"--restaurer", FDrive->Device()}), 0) << FChild->Diagnostics();
    ASSERT_FALSE(FChild->OutputLines().empty());
    EXPECT_EQ(FChild->OutputLines().back(), "Restauration : réussie, contenu d'origine remis et vérifié")
        << FChild->Output();

    FDrive->Hold(FaultImageMount::Request::Read, FMiddle, 2);
    Start({"--capacite", FDrive->Device()});
    ASSERT_TRUE(FDrive->WaitUntilHeld());
    FDrive->SetControl("vanish release");
    EXPECT_EQ(FChild->Wait(), 1) << FChild->Diagnostics();
    ASSERT_FALSE(FChild->OutputLines().empty());
    EXPECT_EQ(FChild->OutputLines().back(), "Sonde de capacité : inachevée, sans verdict") << FChild->Output();
}

// A journal damaged in its middle (a byte of a saved range changed on its
// drive) still holds what the device had past the damage: it must be neither
// deleted nor told restored.
TEST_F(CaughtProbe, ADamagedJournalIsKept) {
    StartAndSignal({"killed while reading back", FaultImageMount::Request::Read, 2, "read"}, SIGKILL);
    EXPECT_EQ(FChild->Wait(), -2);
    const std::vector<QJsonObject> events = Events(*FChild);
    ASSERT_FALSE(events.empty());
    const std::string journal = events.front().value("journal").toString().toStdString();
    {
        std::fstream file(journal, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(0, std::ios::end);
        const std::streamoff middle = file.tellg() / 2;
        char byte = 0;
        file.seekg(middle);
        file.get(byte);
        file.seekp(middle);
        file.put(static_cast<char>(~byte));
        ASSERT_TRUE(file.good()) << journal;
    }
    EXPECT_NE(Run({"--restaurer", FDrive->Device()}), 0) << FChild->Output();
    EXPECT_EQ(JournalsLeft(), 1u);
}

// The other end of the program's lines, held by the test: a FIFO that --sortie
// names, or a pipe on standard output. The test reads them only when it
// chooses, and fills the pipe at a chosen moment, through a description of its
// own, with NUL bytes, which no line holds.
class LinesReader {
public:
    LinesReader(bool fifo, const testsupport::TempDir& folder) {
        if (fifo) {
            FFifo = folder / "tube";
            EXPECT_EQ(::mkfifo(FFifo.c_str(), 0600), 0);
            // Open before the program starts, so that its opening, which waits for a reader, returns at once.
            FRead = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            FFill = ::open(FFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        } else {
            int ends[2] = {-1, -1};
            EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            FRead = ends[0];
            FChildEnd = ends[1];
            ::fcntl(FRead, F_SETFL, O_NONBLOCK);
            // A description of its own: the child's end keeps blocking.
            FFill = ::open(("/proc/self/fd/" + std::to_string(FChildEnd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        EXPECT_GE(FRead, 0);
        EXPECT_GE(FFill, 0);
    }
    ~LinesReader() {
        for (const int fd : {FRead, FFill, FChildEnd})
            if (fd >= 0) ::close(fd);
    }
    LinesReader(const LinesReader&) = delete;
    LinesReader& operator=(const LinesReader&) = delete;

    std::vector<std::string> Arguments() const {
        return FFifo.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--sortie", FFifo};
    }
    // For the child's standard output (-1: its file), the test's own copy closed once the child has it.
    int ChildOutput() const { return FChildEnd; }
    void ChildStarted() { Close(FChildEnd); }

    // The pipe full to its last byte: the program's next line waits.
    bool Fill() {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{1}}) {
            const std::string zeros(piece, '\0');
            while (::write(FFill, zeros.data(), piece) == static_cast<ssize_t>(piece)) FFilled += piece;
        }
        const bool full = errno == EAGAIN && FFilled > 0;
        Close(FFill);
        return full;
    }

    // What the program wrote before the filler and after it, read until its end closes (at its exit).
    std::pair<std::string, std::string> ReadToEnd() {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (;;) {
            pollfd readable{FRead, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || ::poll(&readable, 1, 1000) < 0) break;
            char buffer[65536];
            const ssize_t count = ::read(FRead, buffer, sizeof buffer);
            if (count == 0) break;
            if (count > 0) all.append(buffer, static_cast<std::size_t>(count));
        }
        const std::size_t first = all.find('\0'), last = all.rfind('\0');
        if (first == std::string::npos) return {all, ""};
        EXPECT_EQ(last + 1 - first, FFilled) << "the filler in one piece, between two lines";
        return {all.substr(0, first), all.substr(last + 1)};
    }

private:
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    std::string FFifo;
    int FRead = -1;
    int FFill = -1;
    int FChildEnd = -1;
    std::size_t FFilled = 0;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// True once a thread of `pid` sleeps in a write or a poll: the program waits for its reader.
// Nothing tells that moment but the system's view of the process, looked at until it shows.
bool WaitsForItsReader(pid_t pid) {
    const std::vector<long> waits = {SYS_write, SYS_ppoll,
#ifdef SYS_poll
                                     SYS_poll
#endif
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::string stat;
            std::ifstream statFile(task.path() / "stat");
            std::getline(statFile, stat);
            const std::size_t name = stat.rfind(')');
            long call = -1;
            std::ifstream(task.path() / "syscall") >> call;
            if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S' &&
                std::find(waits.begin(), waits.end(), call) != waits.end())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// True once `path` is gone, within `within`, as its folder's events tell.
bool RemovedWithin(const std::filesystem::path& path, std::chrono::milliseconds within) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    bool gone = ::inotify_add_watch(watch, path.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM) >= 0 &&
                !std::filesystem::exists(path);
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!gone) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd readable{watch, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) break;
        alignas(inotify_event) char buffer[4096];
        const ssize_t count = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            gone = gone || (event->len > 0 && path.filename() == event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return gone;
}

// The probe's lines go to a reader that the test fills while the probe is held
// at its read-back of the middle place: the device holds its stamps, and that
// place's line is the first to find the pipe full.
class ReaderOfTheProbe : public CaughtProbe {
protected:
    void StartHeldAndFill(LinesReader& reader) {
        FDrive->Hold(FaultImageMount::Request::Read, FMiddle, 2);
        testsupport::ChildOptions options;
        options.environment = FEnvironment;
        options.outputFd = reader.ChildOutput();
        std::vector<std::string> arguments{"--capacite", FDrive->Device(), "--json"};
        for (const std::string& argument : reader.Arguments()) arguments.push_back(argument);
        FChild = std::make_unique<testsupport::ChildProcess>(FProgram, arguments, FOutput.Path(), options);
        reader.ChildStarted();
        const bool held = FDrive->WaitUntilHeld();
        const bool full = held && reader.Fill();
        FDrive->Release();
        ASSERT_TRUE(held) << "the probe never reached the place at " << FMiddle;
        ASSERT_TRUE(full);
        ASSERT_TRUE(WaitsForItsReader(FChild->Pid())) << "the probe's line never waited";
    }

    // The journal of the probe under way.
    std::filesystem::path Journal() const {
        for (const auto& entry : std::filesystem::directory_iterator(FJournals.Path())) return entry.path();
        return {};
    }
};

constexpr std::chrono::milliseconds Patience(platform::ReaderPatienceMs);

TEST_F(ReaderOfTheProbe, AReaderThatStopsReadingNeitherHoldsTheProbeNorKeepsItFromStopping) {
    const struct {
        const char* name;
        bool fifo;   // --sortie names a FIFO; else a pipe on standard output
        int signal;  // sent while the line waits; 0: none
        int exitCode;
    } cases[] = {
        // 143 and 130, not 141: the signal comes while the line waits, before the reader is given
        // up, and a caught signal's code is the one the program ends with.
        {"a FIFO kept open, then SIGTERM", true, SIGTERM, 143},
        {"a pipe whose reader stopped, then SIGINT", false, SIGINT, 130},
        // Given up once it took nothing for the bound: stopped as for a closed pipe.
        {"a FIFO kept open", true, 0, 141},
        {"a pipe whose reader stopped", false, 0, 141},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        LinesReader reader(c.fifo, folder);
        ASSERT_NO_FATAL_FAILURE(StartHeldAndFill(reader));
        const auto start = std::chrono::steady_clock::now();
        if (c.signal != 0) {
            const std::filesystem::path journal = Journal();
            ::kill(FChild->Pid(), c.signal);
            // Taken at once, not once the reader is given up: the device is restored before the bound.
            EXPECT_TRUE(RemovedWithin(journal, Patience)) << journal;
        }
        EXPECT_EQ(FChild->Wait(), c.exitCode) << FChild->Diagnostics();
        // The bound, or after a signal the last chance of the lines that it held back; and the restore.
        EXPECT_LT(std::chrono::steady_clock::now() - start, Patience + std::chrono::seconds(5));
        EXPECT_EQ(FChild->Diagnostics(), "");
        EXPECT_TRUE(ContentAsBefore());
        EXPECT_EQ(JournalsLeft(), 0u);
        const auto [before, after] = reader.ReadToEnd();
        EXPECT_EQ(after, "") << "written to a reader given up";
        EXPECT_EQ(Steps(Events(LinesOf(before))), (std::vector<std::string>{"save", "write", "read"}));
    }
}

TEST_F(ReaderOfTheProbe, AReaderThatOnlyPausesLosesNothing) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a pipe");
        testsupport::TempDir folder;
        LinesReader reader(fifo, folder);
        ASSERT_NO_FATAL_FAILURE(StartHeldAndFill(reader));
        // The pause itself, well within the bound: what this test is about, not a wait for an event.
        std::this_thread::sleep_for(Patience / 5);
        const auto [before, after] = reader.ReadToEnd();
        EXPECT_EQ(FChild->Wait(), 0) << FChild->Diagnostics();
        const std::vector<QJsonObject> events = Events(LinesOf(before + after));
        ExpectProbeShape(events, FDrive->Device(), Claimed, FJournals.Path());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().value("verdict").toString(), "authentic");
        EXPECT_TRUE(ContentAsBefore());
        EXPECT_EQ(JournalsLeft(), 0u);
    }
}

TEST_F(ProbeCommand, RefusesWhatItMustNotWriteToAndWritesNothing) {
    testsupport::TempDir folder;
    const std::string missing = folder / "introuvable.img";
    const std::string image = folder.WriteFile("cle.img", 4 * MiB, 'k');
    const std::string probeNotStarted = "disktest : la sonde de capacité n'a pas pu commencer : ";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--capacite", missing}, probeNotStarted + "Impossible d'ouvrir le périphérique \"" + missing + "\""},
        {{"--capacite", folder.Path()}, probeNotStarted + "\"" + folder.Path() + "\" n'est ni un périphérique"},
        {{"--restaurer", image},
         "disktest : la restauration n'a pas pu commencer : aucun journal à restaurer pour " + image + " ("},
        {{"--capacite", image, "--verifier"}, "disktest : l'option --verifier "},
        {{"--restaurer", image, "--verifier"}, "disktest : l'option --verifier "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(Run(c.arguments), 2);
        EXPECT_TRUE(StartsWith(FChild->Diagnostics(), c.message)) << FChild->Diagnostics();
        ExpectNotStarted();
    }
    EXPECT_EQ(testsupport::ImageHash(image, 4 * MiB),
              testsupport::ImageHash(folder.WriteFile("same.img", 4 * MiB, 'k'), 4 * MiB));
    EXPECT_EQ(JournalsLeft(), 0u);

    // A device whose partition holds a mounted file system, the partition, and the image behind them.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device and mount a file system";
    const std::string disk = folder.WriteFile("disque.img", 16 * MiB, '\0');
    ASSERT_TRUE(testsupport::WritePartitionTable(disk, 2048, 16 * MiB / 512 - 2048));
    testsupport::LoopAttachment how;
    how.partition = 1;
    testsupport::LoopDrive loop(disk, how, "ext4", "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0");
    ASSERT_TRUE(loop.Mounted()) << loop.Why();
    const std::string partition = loop.FileSystemDevice();
    const std::int64_t written = loop.SectorsWritten();
    const Case refused[] = {
        {{"--capacite", loop.Device()},
         probeNotStarted + loop.Device() + " porte des systèmes de fichiers montés (" + partition + " → " +
             loop.Path() + ") : démontez-les avant la sonde, qui écrit sur le périphérique.\n"},
        {{"--capacite", partition},
         probeNotStarted + partition + " est une partition : la sonde porte sur un périphérique entier. Sondez " +
             loop.Device() + " (toutes ses partitions démontées).\n"},
        {{"--restaurer", partition},
         "disktest : la restauration n'a pas pu commencer : " + partition + " est une partition"},
        {{"--capacite", disk}, probeNotStarted + disk + " porte des systèmes de fichiers montés"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(Run(c.arguments), 2);
        EXPECT_TRUE(StartsWith(FChild->Diagnostics(), c.message)) << FChild->Diagnostics();
        ExpectNotStarted();
    }
    EXPECT_EQ(loop.SectorsWritten(), written) << "something was written to the device";
    EXPECT_EQ(JournalsLeft(), 0u);
}

// Another program with `path` open for writing, as dd or a database keeps it, until the case ends:
// `sleep`, which keeps the descriptor its parent opened.
class Writer {
public:
    Writer(const std::string& path, int access) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        const char* sleep = ::access("/bin/sleep", X_OK) == 0 ? "/bin/sleep" : "/usr/bin/sleep";
        FPid = ::fork();
        if (FPid == 0) {
            if (::open(path.c_str(), access) >= 0) ::execl(sleep, "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte = 0;
        // The pipe ends at the exec, or with a child that could not open the path.
        while (FPid > 0 && ::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
    ~Writer() { Stop(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Holds() const {
        std::string command;
        std::ifstream("/proc/" + std::to_string(FPid) + "/comm") >> command;
        return FPid > 0 && command == "sleep";
    }
    std::string Named() const { return "sleep, processus " + std::to_string(FPid); }
    void Stop() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
};

// A device or an image that someone else uses: refused by the probe and by the restore, written to by neither.
class UsedElsewhere : public ProbeCommand {
protected:
    static constexpr std::int64_t Bytes = 8 * MiB;

    std::unique_ptr<testsupport::LoopDrive> Attach(const std::string& name, bool readOnly = false) {
        testsupport::LoopAttachment how;
        how.readOnly = readOnly;
        return std::make_unique<testsupport::LoopDrive>(FFolder.WriteFile(name, Bytes, 'u'), how);
    }

    // `target` refused with `reason` by both commands; the image's content, and the write
    // counter of the device over it, as before.
    void ExpectRefused(const std::string& target, const std::string& reason, const std::string& image,
                       const testsupport::LoopDrive* loop = nullptr) {
        const std::size_t before = testsupport::ImageHash(image, Bytes);
        const std::int64_t written = loop != nullptr ? loop->SectorsWritten() : 0;
        const std::pair<const char*, const char*> commands[] = {{"--capacite", "la sonde de capacité"},
                                                                {"--restaurer", "la restauration"}};
        for (const auto& [option, what] : commands) {
            SCOPED_TRACE(option);
            EXPECT_EQ(Run({option, target}), 2);
            EXPECT_EQ(FChild->Diagnostics(), "disktest : " + std::string(what) + " n'a pas pu commencer : " + reason + "\n");
            ExpectNotStarted();
        }
        if (loop != nullptr) {
            EXPECT_EQ(loop->SectorsWritten(), written) << "something was written to the device";
        }
        EXPECT_EQ(testsupport::ImageHash(image, Bytes), before) << "the content changed";
        EXPECT_EQ(JournalsLeft(), 0u);
    }

    testsupport::TempDir FFolder;
};

TEST_F(UsedElsewhere, AnImageThatAnotherProgramHoldsForWritingIsRefusedUntilItLetsGo) {
    // One's own processes are seen without root: this also runs as an ordinary user.
    const std::string image = FFolder.WriteFile("base.img", Bytes, 'b');
    Writer database(image, O_RDWR);
    ASSERT_TRUE(database.Holds());
    ExpectRefused(image,
                  image + " est ouvert en écriture par d'autres programmes (" + database.Named() +
                      ") : fermez-les avant la sonde, qui écrit dessus.",
                  image);
    database.Stop();
    EXPECT_EQ(Run({"--capacite", image}), 0) << FChild->Diagnostics();
}

TEST_F(UsedElsewhere, ADeviceThatALoopDeviceAProcessOrItsWriteProtectionHoldsIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device";
    {
        SCOPED_TRACE("a loop device over it");
        const auto drive = Attach("sous-boucle.img");
        ASSERT_TRUE(drive->Attached()) << drive->Why();
        testsupport::LoopDrive over(drive->Device(), {});
        ASSERT_TRUE(over.Attached()) << over.Why();
        ExpectRefused(drive->Device(),
                      drive->Device() + " est attaché à " + over.Device() +
                          " : détachez-le (losetup -d) avant la sonde, qui écrit sur le périphérique.",
                      FFolder / "sous-boucle.img", drive.get());
    }
    {
        SCOPED_TRACE("held open for writing by another process");
        const auto drive = Attach("tenu.img");
        ASSERT_TRUE(drive->Attached()) << drive->Why();
        Writer dd(drive->Device(), O_WRONLY);
        ASSERT_TRUE(dd.Holds());
        ExpectRefused(drive->Device(),
                      drive->Device() + " est ouvert en écriture par d'autres programmes (" + dd.Named() +
                          ") : fermez-les avant la sonde, qui écrit dessus.",
                      FFolder / "tenu.img", drive.get());
    }
    {
        SCOPED_TRACE("read-only");
        const auto drive = Attach("lecture-seule.img", true);
        ASSERT_TRUE(drive->Attached()) << drive->Why();
        ExpectRefused(drive->Device(),
                      drive->Device() +
                          " est protégé en écriture (verrou d'une carte, périphérique en lecture seule) : levez la "
                          "protection avant la sonde, qui écrit sur le périphérique.",
                      FFolder / "lecture-seule.img", drive.get());
    }
}

TEST_F(UsedElsewhere, ASwapAreaIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device and turn swap on";
    const auto drive = Attach("echange.img");
    ASSERT_TRUE(drive->Attached()) << drive->Why();
    const std::string device = drive->Device();
    ASSERT_EQ(std::system(("mkswap -q " + device + " >/dev/null 2>&1").c_str()), 0) << "mkswap " << device;
    if (::swapon(device.c_str(), 0) != 0) GTEST_SKIP() << "swapon " << device << " refused here: " << std::strerror(errno);
    // Off before the device is detached, however the case ends. The kernel may page out to it meanwhile
    // only under memory pressure: its write counter then moves without the probe.
    struct SwapOff {
        const std::string& device;
        ~SwapOff() { ::swapoff(device.c_str()); }
    } off{device};
    ExpectRefused(device, device + " sert d'espace d'échange (" + device + ") : désactivez-le (swapoff) avant la sonde, qui écrit dessus.",
                  FFolder / "echange.img", drive.get());
}

TEST_F(ProbeCommand, AnOrdinaryUserIsToldHowToGetTheRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device and run a test as another user";
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(16 * MiB) + "\n");
    ASSERT_TRUE(drive.Attach()) << drive.Why();
    const std::string device = drive.Device();
    for (const char* option : {"--capacite", "--restaurer"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Run({option, device}, Nobody), 2);
        EXPECT_EQ(FChild->Diagnostics(), "disktest : écriture sur " + device +
                                             " refusée (permission). Lancez : sudo disktest " + option + " " + device +
                                             "\n");
        ExpectNotStarted();
    }
    EXPECT_EQ(JournalsLeft(), 0u);
}

}  // namespace
