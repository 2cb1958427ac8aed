// `disktest --performances` as a user runs it: the real program as a child
// process on small tmpfs drives (root: skipped otherwise). Its JSON events in
// order and their fields, its text, its exit codes, and a signal at any moment
// that stops it and deletes its test file.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "support/TmpfsMount.h"

namespace {

// Runs the real program against small memory-backed drives and checks what a user or a script
// sees: JSON events, text lines, diagnostics, exit codes and what is left on the drive. Run gives
// the exit code of a finished child, while Start returns the child still running so that a test
// can signal it. The output is then read from FChild, either parsed as events or as plain lines.
// The signal tests share one body, given a signal, the text to wait for and the exit code
// expected.
constexpr std::int64_t MiB = 1024 * 1024;

using testsupport::Events;
using testsupport::StartsWith;

// Adds nothing to the program fixture; it names the suite and serves as the base of the signal
// tests below.
class PerformanceCommand : public ProgramFixture {};

// An event without this field gives an empty string, which matches none of the names compared
// below.
std::string Event(const QJsonObject& event) { return event.value("event").toString().toStdString(); }

TEST_F(PerformanceCommand, TheJsonEventsTellTheGridInOrderAndTheFileIsDeleted) {
    testsupport::TmpfsMount drive(128 * MiB);
    SKIP_UNLESS_MOUNTED(drive);
    ASSERT_EQ(Run({"--performances", drive.Path(), "--taille", "32M", "--passes", "2", "--duree", "0.2", "--json"}), 0)
        << FChild->Diagnostics() << FChild->Output();
    const std::vector<QJsonObject> events = Events(*FChild);
    ASSERT_GE(events.size(), 6u);
    std::vector<std::string> order;
    for (const QJsonObject& event : events) {
        EXPECT_EQ(event.value("test").toString(), "performance") << Event(event);
        // Progress events depend on timing and are left out. Neighbours of the same name count
        // once, so the two steps before the first run give a single "step", and the two runs of a
        // cell a single "perf_run".
        if (Event(event) != "progress" && (order.empty() || order.back() != Event(event))) order.push_back(Event(event));
    }
    // test_started, temp_file, perf_target, step, then per cell its runs and its figures, the verdict, the summary.
    const std::vector<std::string> head(order.begin(), order.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"test_started", "temp_file", "perf_target", "step", "perf_run", "perf_cell"}))
        << testing::PrintToString(order);
    EXPECT_EQ(order[order.size() - 2], "perf_verdict");
    EXPECT_EQ(order.back(), "summary");

    std::string file;
    std::vector<std::string> cells;
    std::set<std::string> steps;
    int runs = 0;
    for (const QJsonObject& event : events) {
        const std::string name = Event(event);
        if (name == "temp_file") file = event.value("path").toString().toStdString();
        if (name == "step") steps.insert(event.value("step").toString().toStdString());
        if (name == "perf_target") {
            // Relies on temp_file coming before perf_target, which the order checked above
            // requires; otherwise file would still be empty here.
            EXPECT_EQ(event.value("path").toString().toStdString(), file);
            // The suffix M counts in powers of two: 32M is 33,554,432 bytes.
            EXPECT_EQ(event.value("span").toInteger(), 32 * MiB);
            EXPECT_EQ(event.value("requested_size").toInteger(), 32 * MiB);
            EXPECT_FALSE(event.value("read_only").toBool());
            EXPECT_EQ(event.value("runs").toInteger(), 2);
            EXPECT_DOUBLE_EQ(event.value("run_seconds").toDouble(), 0.2);
        }
        if (name == "perf_run") {
            ++runs;
            EXPECT_EQ(event.value("runs").toInteger(), 2);
        }
        if (name == "perf_cell") {
            cells.push_back(event.value("cell").toString().toStdString());
            EXPECT_EQ(event.value("state").toString(), "measured");
            EXPECT_EQ(event.value("runs_done").toInteger(), 2);
            const std::int64_t bytes = event.value("bytes").toInteger();
            const std::int64_t nanoseconds = event.value("nanoseconds").toInteger();
            // Fatal, because the next line divides by this value.
            ASSERT_GT(nanoseconds, 0);
            // The rate must agree with the bytes and the time of the same event: 1,048,576 bytes
            // in 1,000,000 ns would be 1,048,576,000 bytes a second. The factor 1e9 makes the
            // product floating point, so large byte counts do not overflow, and the tolerance of 2
            // leaves room for rounding.
            EXPECT_NEAR(event.value("bytes_per_second").toDouble(), bytes * 1e9 / nanoseconds, 2.0);
            // The rate given for the cell may equal the slowest one, but must not be below it.
            EXPECT_GE(event.value("bytes_per_second").toInteger(), event.value("slowest_bytes_per_second").toInteger());
            EXPECT_GT(event.value("p99_latency_ns").toInteger(), 0);
            // The field is present but null when no wrong data was found, so offset 0 stays usable
            // as a real position.
            EXPECT_TRUE(event.value("first_wrong_offset").isNull());
            EXPECT_TRUE(StartsWith(event.value("text").toString().toStdString(), "SEQ1M") ||
                        StartsWith(event.value("text").toString().toStdString(), "RND4K"));
        }
        if (name == "perf_verdict") {
            EXPECT_GT(event.value("sustained_write_bytes_per_second").toInteger(), 0);
            EXPECT_EQ(event.value("application_class").toString(), "a2");  // memory is fast
            EXPECT_TRUE(StartsWith(event.value("speed_class_text").toString().toStdString(), "Écriture soutenue minimale : "));
            EXPECT_TRUE(StartsWith(event.value("application_class_text").toString().toStdString(), "Classe d'application : A2 ("));
        }
    }
    // A vector and not a set: the four read cells must come before the four write cells, in
    // exactly this order.
    EXPECT_EQ(cells, (std::vector<std::string>{"seq1m_q8_read", "seq1m_q1_read", "rnd4k_q32_read", "rnd4k_q1_read",
                                               "seq1m_q8_write", "seq1m_q1_write", "rnd4k_q32_write", "rnd4k_q1_write"}));
    // Eight cells with two passes each.
    EXPECT_EQ(runs, 16);
    EXPECT_EQ(steps, (std::set<std::string>{"perf_prepare", "perf_measure"}));
    EXPECT_EQ(events.back().value("result").toString(), "passed");
    EXPECT_EQ(events.back().value("done").toInteger(), 8);
    EXPECT_EQ(events.back().value("total").toInteger(), 8);
    // Without a path from the temp_file event, the check that the file is gone would pass without
    // having tested anything.
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_empty(drive.Path()));
}

TEST_F(PerformanceCommand, TheTextTellsAHeaderACellALineTheVerdictsAndTheSummary) {
    testsupport::TmpfsMount drive(128 * MiB);
    SKIP_UNLESS_MOUNTED(drive);
    // Here the values are attached with an equals sign, whereas the JSON test passes them as
    // separate arguments, so both forms are covered.
    ASSERT_EQ(Run({"--performances", drive.Path(), "--taille=16M", "--passes=1", "--duree=0.1"}), 0) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    // One header, eight cells, two verdicts and the summary make twelve lines. Fatal, because the
    // checks below index up to lines[11].
    ASSERT_EQ(lines.size(), 12u) << FChild->Output();
    EXPECT_TRUE(StartsWith(lines[0], "Mesure des performances — " + drive.Path() + "/PERF")) << lines[0];
    EXPECT_NE(lines[0].find(", 16.00 Mo, 1 passe(s) de 0.1 s, la meilleure gardée (1 Mo = 10^6 octets)"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], "SEQ1M Q8 lecture : ")) << lines[1];
    EXPECT_NE(lines[1].find(" Mo/s, "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" IOPS, latence moyenne "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(", 99 % sous "), std::string::npos) << lines[1];
    EXPECT_TRUE(StartsWith(lines[8], "RND4K Q1 écriture : ")) << lines[8];
    EXPECT_TRUE(StartsWith(lines[9], "Écriture soutenue minimale : ")) << lines[9];
    EXPECT_TRUE(StartsWith(lines[10], "Classe d'application : A2 (lecture aléatoire ")) << lines[10];
    EXPECT_TRUE(StartsWith(lines[11], "Mesure des performances : réussi — 8 mesures sur 8 en ")) << lines[11];
}

TEST_F(PerformanceCommand, AFullDriveIsNotTestedAndADeviceWithoutRightsSaysHow) {
    testsupport::TmpfsMount full(48 * MiB);
    SKIP_UNLESS_MOUNTED(full);
    // No size is given, so the program's own default has to be refused on a drive of 48 MiB. The
    // reason goes to the output and to the diagnostics, and no file may stay behind.
    EXPECT_EQ(Run({"--performances", full.Path()}), 2);
    EXPECT_TRUE(StartsWith(FChild->Output(), "[Erreur] Création du fichier: Le disque \"" + full.Path() + "\" n'a que "))
        << FChild->Output();
    EXPECT_TRUE(StartsWith(FChild->Diagnostics(), "disktest : la mesure des performances n'a pas pu commencer : "))
        << FChild->Diagnostics();
    EXPECT_TRUE(std::filesystem::is_empty(full.Path()));
    // A device the user may not read: the message says how to run it.
    if (!std::filesystem::exists("/dev/loop0")) GTEST_SKIP() << "no /dev/loop0 to be refused";
    // The second argument is the user to run as. The mount above needs root, which could open the
    // device, so the child is run as 65534, the usual number of nobody.
    EXPECT_EQ(Run({"--performances", "/dev/loop0", "--lecture-seule"}, 65534), 2);
    EXPECT_TRUE(StartsWith(FChild->Diagnostics(), "disktest : lecture de /dev/loop0 refusée (permission). Lancez : sudo "
                                                  "disktest --performances /dev/loop0 --lecture-seule"))
        << FChild->Diagnostics();
}

struct Stop {
    int signal;
    const char* when;  // the event after which the signal comes
    // By shell convention 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    int exitCode;
};

class PerformanceCommandStopped : public PerformanceCommand, public testing::WithParamInterface<Stop> {};

// A signal while the file is written, or while a run measures: the test stops
// within its next look at the stop, its file deleted, the summary says so.
TEST_P(PerformanceCommandStopped, AtAnyMomentTheFileIsDeleted) {
    const Stop& c = GetParam();
    testsupport::TmpfsMount drive(256 * MiB);
    SKIP_UNLESS_MOUNTED(drive);
    testsupport::ChildProcess& program =
        Start({"--performances", drive.Path(), "--taille", "128M", "--passes", "1", "--duree", "1", "--json"});
    const auto start = std::chrono::steady_clock::now();
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        // The whole output so far is searched each time, so an event written between two looks is
        // not missed. The text is compared raw, which means that a space after the colon in the
        // JSON would make it fail to match.
        seen = FChild->Output().find(c.when) != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Fatal, so that no signal is sent when the awaited moment did not come within 20 seconds.
    ASSERT_TRUE(seen) << FChild->Output();
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
    EXPECT_EQ(program.Wait(), c.exitCode) << FChild->Diagnostics();
    // Measured after Wait has returned, so the 1.5 s cover the stop, the deletion of the file and
    // the end of the process.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1500));
    // Parsed once the child has ended. Events also fails on a line that is not valid JSON, so a
    // line cut short by the signal would show here.
    const std::vector<QJsonObject> events = Events(program);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(Event(events.back()), "summary");
    EXPECT_EQ(events.back().value("result").toString(), "stopped");
    EXPECT_TRUE(std::filesystem::is_empty(drive.Path()));
}

// Three different moments: while the file is being prepared, during a read cell, and at the first
// write cell, which comes after the four read ones. SIGTERM is used once to show that it has its
// own exit code.
INSTANTIATE_TEST_SUITE_P(Signals, PerformanceCommandStopped,
                         testing::Values(Stop{SIGINT, "\"step\":\"perf_prepare\"", 130},
                                         Stop{SIGTERM, "\"cell\":\"rnd4k_q32_read\"", 143},
                                         Stop{SIGINT, "\"cell\":\"seq1m_q8_write\"", 130}));

}  // namespace
