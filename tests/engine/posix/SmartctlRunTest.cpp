// smartctl as a child: a missing one, one that hangs, one that prints no JSON,
// and the bridge types tried where smartctl's own choice finds nothing. The
// scripts stand in for smartctl where no real device can give these answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/health/HealthCheck.h"
#include "support/TempDir.h"

namespace {

using namespace engine::health;

// Writes `body` as an executable shell script in `dir` and returns its path, ready to be given to
// TSmartctl as the program.
std::string Script(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    // The unnamed stream is closed at the end of this statement. That flushes the text, and Linux
    // refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// Both constants are shell commands, not bare JSON, so they can be a whole script body or one
// branch of a `case`.
constexpr const char* NoData = R"(echo '{"smartctl":{"exit_status":1,"messages":[{"string":"/dev/x: Unable to detect device type","severity":"error"}]}}'; exit 1)";
// Keep the exact form echo '...' with nothing after the closing quote: SelfTestScript cuts the
// JSON out of it by position.
constexpr const char* Sound =
    R"(echo '{"smartctl":{"exit_status":0},"device":{"name":"/dev/x","type":"sat","protocol":"ATA"},"smart_support":{"available":true},"smart_status":{"passed":true},"ata_smart_attributes":{"table":[{"id":5,"name":"Reallocated_Sector_Ct","value":100,"worst":100,"thresh":10,"when_failed":"","raw":{"value":0,"string":"0"}}]}}')";

// Runs ReadHealth against one script per kind of answer and checks the state, the message and how
// many times smartctl was called. The count tells whether the other device types were tried after
// the first answer.
TEST(SmartctlRun, EachWayOfNotAnswering) {
    testsupport::TempDir dir;
    struct TCase {
        const char* name;
        std::string program;
        THealthState state;
        const char* problem;  // what the line holds
        // 1 when the first answer settles the matter, 2 when the next try succeeds, 9 when every
        // try is used up without a reading.
        int calls;
    };
    // A missing program, a hang and a refusal end the search at once. Unreadable output, a bare
    // failure and an answer without data let it go on to the other types.
    const TCase cases[] = {
        {"missing", dir / "absent/smartctl", THealthState::Missing, "installez le paquet smartmontools", 1},
        // A hang is given up at its limit, and the device is not asked again.
        {"hangs", Script(dir, "lent", "sleep 20"), THealthState::Failed, "n'a pas répondu", 1},
        {"no JSON", Script(dir, "texte", "echo 'smartctl 7.3 (local build)'; exit 1"), THealthState::Failed,
         "la réponse de smartctl est illisible", 9},
        {"nothing", Script(dir, "rien", "exit 2"), THealthState::Failed, "smartctl a échoué (code 2)", 9},
        {"refused",
         Script(dir, "refuse",
                R"(echo '{"smartctl":{"exit_status":2,"messages":[{"string":"Smartctl open device: /dev/x failed: Permission denied"}]}}'; exit 2)"),
         THealthState::Refused, "lecture de /dev/x refusée (permission)", 1},
        {"no data anywhere", Script(dir, "vide", NoData), THealthState::NoData, "ne donne aucune donnée de santé", 9},
        // Found by the second type tried: -d sat.
        {"a bridge", Script(dir, "pont", std::string(R"(case "$*" in *"-d sat "*) )") + Sound + ";; *) " + NoData + ";; esac"),
         THealthState::Read, "", 2},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto start = std::chrono::steady_clock::now();
        const THealthReading reading = ReadHealth(TSmartctl(test.program, 500), "/dev/x");
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Far below the 20 s the hanging script sleeps, so waiting for that script to finish would
        // fail here.
        EXPECT_LT(elapsed, std::chrono::seconds(8));
        EXPECT_EQ(reading.state, test.state);
        EXPECT_NE(reading.problem.find(test.problem), std::string::npos) << reading.problem;
        EXPECT_EQ(reading.calls, test.calls);
        if (test.state == THealthState::Read) {
            EXPECT_EQ(reading.deviceType, "sat");
            EXPECT_EQ(reading.judgement.verdict, THealthVerdict::Good);
        } else {
            // Without a reading there must be no good verdict, and no device type may be reported
            // as the one that worked.
            EXPECT_NE(reading.judgement.verdict, THealthVerdict::Good);
            EXPECT_TRUE(reading.deviceType.empty());
        }
    }
}

// An image file, as an ordinary user asks smartctl of it: smartctl's own choice finds no device
// type, and every bridge's way of asking is refused (no SG_IO without the rights). A device that
// answers so needs root, an image file has no health: it is not asked in the bridges' ways.
TEST(SmartctlRun, AnImageFileIsNotAskedInTheBridgesWays) {
    testsupport::TempDir dir;
    // A call with "-d " in its arguments gets the refusal, a call without it gets NoData. The two
    // readings below use this same script, so their difference comes from the arguments of
    // ReadHealth alone.
    const std::string program = Script(
        dir, "image",
        std::string(R"(case "$*" in *"-d "*) echo '{"smartctl":{"exit_status":2,"messages":[{"string":"Operation not permitted"}]}}'; exit 2;; *) )") +
            NoData + ";; esac");
    const THealthReading device = ReadHealth(TSmartctl(program, 500), "/dev/x");
    // The first answer held no data, so Refused can only come from a later call with -d.
    EXPECT_EQ(device.state, THealthState::Refused);
    // The last argument, false, keeps ReadHealth to smartctl's own choice: one call, and the
    // NoData answer stands.
    const THealthReading image = ReadHealth(TSmartctl(program, 500), "/dev/x", {}, nullptr, false);
    EXPECT_EQ(image.state, THealthState::NoData);
    EXPECT_EQ(image.calls, 1);
    EXPECT_NE(image.problem.find("ne donne aucune donnée de santé"), std::string::npos) << image.problem;
}

}  // namespace

namespace {

// A device's self-test as smartctl tells it: running for `runningLooks` looks (90 % left), then
// ended with `result` in its log; -X records the abort.
std::string SelfTestScript(const testsupport::TempDir& dir, int runningLooks, const std::string& result,
                           const std::string& start = R"({"smartctl":{"exit_status":0}})") {
    // Holds the number of looks taken so far. It has to live in a file because each call of
    // smartctl is a new process.
    const std::string state = dir / "looks";
    // Starting the test writes 0 to the counter, and each "-l selftest" call reads it as n, then
    // adds one. With runningLooks 2, the looks with n = 0 and 1 say in progress and the look with
    // n = 2 gives the log. For " -a " the JSON is taken out of Sound: 6 characters of echo and
    // opening quote are skipped, and 7 fewer in length also drops the closing quote. `start` and
    // `result` land inside single quotes, so they must hold no apostrophe.
    const std::string body =
        "case \"$*\" in\n"
        "  *\"-t short\"*) echo 0 >" + state + "; echo '" + start + "';;\n"
        "  *\" -a \"*) echo '" + std::string(Sound).substr(6, std::string(Sound).size() - 7) + "';;\n"
        "  *\"-X\"*) touch " + (dir / "aborted") + "; echo '{\"smartctl\":{\"exit_status\":0}}';;\n"
        "  *\"-l selftest\"*) n=$(cat " + state + "); echo $((n+1)) >" + state + ";\n"
        "    if [ $n -lt " + std::to_string(runningLooks) + " ]; then\n"
        "      echo '{\"smartctl\":{\"exit_status\":0},\"device\":{\"type\":\"sat\",\"protocol\":\"ATA\"},"
        "\"ata_smart_data\":{\"self_test\":{\"status\":{\"value\":249,\"string\":\"in progress, 90% remaining\","
        "\"remaining_percent\":90},\"polling_minutes\":{\"short\":2}}}}'\n"
        "    else\n"
        "      echo '{\"smartctl\":{\"exit_status\":0},\"device\":{\"type\":\"sat\",\"protocol\":\"ATA\"},"
        "\"ata_smart_data\":{\"self_test\":{\"status\":{\"value\":0,\"string\":\"completed\"}}},"
        "\"ata_smart_self_test_log\":{\"standard\":{\"table\":[" + result + "]}}}'\n"
        "    fi;;\n"
        "esac\n";
    return Script(dir, "autotest", body);
}

// Keeps each progress report and can ask for a stop. The request comes only after the first
// report, so the self-test has been seen running before it is interrupted.
class TRecorder : public engine::TEventHandler {
public:
    bool StopRequested() const override { return FStopAfterProgress && !FProgress.empty(); }
    void SelfTestProgress(const TSelfTestProgress& progress) override { FProgress.push_back(progress); }
    bool FStopAfterProgress = false;
    std::vector<TSelfTestProgress> FProgress;
};

// The health reading handed to RunSelfTest as already made, so these tests need no call for it.
THealthReading Before() {
    THealthReading reading;
    reading.state = THealthState::Read;
    reading.deviceType = "sat";
    // The time left is worked out from this: 2 minutes are 120 s, and 90 % of them are the 108 s
    // expected below.
    reading.data.shortTestMinutes = 2;
    return reading;
}

// Entries for the self-test log, put by SelfTestScript into its table. Their status strings are
// the texts the outcome must carry.
constexpr const char* Passed = R"({"type":{"string":"Short offline"},"status":{"value":0,"string":"Completed without error","passed":true}})";
constexpr const char* ReadFailure = R"({"type":{"string":"Short offline"},"status":{"value":112,"string":"Completed: read failure","passed":false}})";

TEST(SelfTest, FollowedToItsResultOrAborted) {
    struct TCase {
        const char* name;
        // With 1000 the self-test would not end by itself soon, so the stopped case can finish
        // early only through the stop.
        int runningLooks;
        const char* log;
        bool stop;
        TSelfTestResult result;
        const char* text;
    };
    const TCase cases[] = {
        {"to its end", 2, Passed, false, TSelfTestResult::Passed, "Completed without error"},
        {"a read failure", 1, ReadFailure, false, TSelfTestResult::Failed, "Completed: read failure"},
        {"ended before the first look", 0, Passed, false, TSelfTestResult::Passed, "Completed without error"},
        {"stopped", 1000, Passed, true, TSelfTestResult::Stopped, "autotest interrompu à la demande"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case: a leftover "aborted" file or look counter would falsify the
        // next one.
        testsupport::TempDir dir;
        TRecorder recorder;
        recorder.FStopAfterProgress = test.stop;
        const TSelfTestOutcome outcome = RunSelfTest(TSmartctl(SelfTestScript(dir, test.runningLooks, test.log), 5000),
                                                     "/dev/x", Before(), TSelfTestKind::Short, recorder, {20});
        EXPECT_EQ(outcome.result, test.result);
        EXPECT_EQ(outcome.text, test.text);
        // A stop aborts the test on the device; nothing else does.
        EXPECT_EQ(std::filesystem::exists(dir / "aborted"), test.stop);
        // One report per look that found the test running: 2, 1 and 0 for the first three cases.
        // The stopped case has min(1000, 1) = 1, since the stop follows the first report.
        EXPECT_EQ(recorder.FProgress.size(), static_cast<std::size_t>(std::min(test.runningLooks, test.stop ? 1 : 1000)));
        for (const TSelfTestProgress& progress : recorder.FProgress) {
            // The script says 90 % remaining, so 10 % is done.
            EXPECT_EQ(progress.donePercent, 10);
            EXPECT_EQ(progress.secondsLeft, 108);  // 90 % of the device's two minutes
        }
    }
}

TEST(SelfTest, ADeviceThatCannotRunOneIsTold) {
    testsupport::TempDir dir;
    TRecorder recorder;
    const std::string refusal =
        R"({"smartctl":{"exit_status":4,"messages":[{"string":"Execute SMART Short self-test routine immediately in off-line mode failed: Input/output error"}]}})";
    // With 0 running looks the script would show a passed test at the first look, so NotStarted
    // proves that the refusal to start was heeded.
    const TSelfTestOutcome outcome = RunSelfTest(TSmartctl(SelfTestScript(dir, 0, Passed, refusal), 5000), "/dev/x",
                                                 Before(), TSelfTestKind::Short, recorder, {20});
    EXPECT_EQ(outcome.result, TSelfTestResult::NotStarted);
    // The fixed French opening is followed by smartctl's own message, unchanged.
    EXPECT_EQ(outcome.text,
              "l'autotest n'a pas pu commencer : Execute SMART Short self-test routine immediately in off-line mode "
              "failed: Input/output error");
    EXPECT_TRUE(recorder.FProgress.empty());
}

}  // namespace

namespace {

// The check as a test: its events in order, the health read again after the self-test.
TEST(SelfTest, TheCheckTellsItsEventsInOrder) {
    testsupport::TempDir dir;
    struct TKinds : engine::TTestObserver {
        // Only the position of the event's type in the variant is kept; its contents are not
        // compared.
        void Notify(const engine::TTestEvent& event) override { kinds.push_back(event.index()); }
        std::vector<std::size_t> kinds;
    } seen;
    // One running look, so exactly one progress event is expected between the start and the end of
    // the self-test.
    const engine::TOutcome outcome = CheckHealth(TSmartctl(SelfTestScript(dir, 1, Passed), 5000), "/dev/x",
                                                 TSelfTestKind::Short, seen, {20});
    EXPECT_EQ(outcome, engine::TOutcome::Passed);
    // Gets the index from a default-made event, so reordering the variant's types does not break
    // the expected list.
    const auto kind = [](auto event) { return engine::TTestEvent(event).index(); };
    EXPECT_EQ(seen.kinds, (std::vector<std::size_t>{kind(engine::TTestStarted{}), kind(engine::THealthRead{}),
                                                     kind(engine::TSelfTestStarted{}), kind(TSelfTestProgress{}),
                                                     kind(engine::TSelfTestEnded{}), kind(engine::THealthRead{}),
                                                     kind(engine::TTestEnded{})}));
}

}  // namespace
