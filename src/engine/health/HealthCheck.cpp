/*
 * Reads a drive's health through smartctl, optionally runs a self-test on the device, and turns
 * both into a test outcome. CheckHealth leads: it calls ReadHealth, then RunSelfTest if one is
 * asked for, then ReadHealth again so the verdict takes in the test's effect. Every smartctl
 * invocation goes through Call, which sorts the run into a state and a problem text. The device
 * type that answered first is carried in the reading and reused for the later commands.
 */
#include "engine/health/HealthCheck.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/health/HealthTexts.h"
#include "engine/health/SmartctlJson.h"
#include "platform/PlatformTexts.h"

namespace engine::health {

namespace {

namespace texts = ::texts::health;
using platform::FormatText;

// The match is a case-sensitive substring search, so the wording must be the one smartctl prints.
bool Mentions(const THealthData& data, std::string_view words) {
    for (const std::string& message : data.messages)
        if (message.find(words) != std::string::npos) return true;
    return false;
}

std::string JoinedMessages(const THealthData& data) {
    std::string joined;
    for (const std::string& message : data.messages) joined += (joined.empty() ? "" : " ; ") + message;
    return joined;
}

// Puts the options between the device type and the device name, which comes last. With type "sat"
// and option "-a" the result is --json=c -d sat -a and the device; an empty type leaves out -d, so
// smartctl picks the type itself.
std::vector<std::string> Arguments(const std::string& deviceType, std::initializer_list<const char*> options,
                                   const std::string& device) {
    std::vector<std::string> arguments{"--json=c"};
    if (!deviceType.empty()) {
        arguments.push_back("-d");
        arguments.push_back(deviceType);
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(platform::SmartctlDeviceName(device));
    return arguments;
}

// One call: what it read, or why it read nothing.
struct TCall {
    // Failed is the starting state, so the returns for a timeout or unreadable output need only
    // set the problem.
    THealthState state = THealthState::Failed;
    std::string problem;
    THealthData data;
    bool timedOut = false;
};

// Adds the run's time to `spentMs` whatever the result, so a caller can total several calls.
TCall Call(const TSmartctl& smartctl, const std::vector<std::string>& arguments, const std::string& device,
           std::int64_t& spentMs) {
    TCall call;
    const platform::TProgramRun run = smartctl.Run(arguments);
    spentMs += run.milliseconds;
    if (!run.started) {
        call.state = THealthState::Missing;
#ifdef _WIN32
        call.problem = FormatText(texts::SmartctlMissingWindows, {smartctl.Program()});
#else
        call.problem = FormatText(texts::SmartctlMissingLinux, {smartctl.Program()});
#endif
        return call;
    }
    if (run.timedOut) {
        // The state stays Failed here as for bad output; this flag is what lets ReadHealth tell a
        // hanging device from one worth asking again.
        call.timedOut = true;
        call.problem = FormatText(texts::SmartctlTimedOut, {std::to_string(smartctl.TimeoutMs() / 1000)});
        return call;
    }
    TParsedHealth parsed = ParseSmartctlJson(run.output);
    if (!parsed.valid) {
        // Nothing in JSON: smartctl crashed, or is not the smartctl this program expects.
        call.problem = run.output.empty() ? FormatText(texts::SmartctlFailed, {std::to_string(run.exitStatus)})
                                          : parsed.error;
        return call;
    }
    call.data = std::move(parsed.data);
    // Health data wins over error messages: a device that gave some is Read even if smartctl also
    // reported a denied or failed command. The messages only explain why there is none.
    if (call.data.HasHealthData()) {
        call.state = THealthState::Read;
    } else if (Mentions(call.data, "Permission denied") || Mentions(call.data, "Operation not permitted")) {
        call.state = THealthState::Refused;
        call.problem = FormatText(texts::PermissionDenied, {device});
    } else if (Mentions(call.data, "No such file or directory") || Mentions(call.data, "No such device")) {
        call.state = THealthState::NotFound;
        call.problem = FormatText(texts::DeviceNotFound, {device});
    } else {
        call.state = THealthState::NoData;
        call.problem = FormatText(texts::NoHealthData, {device});
    }
    return call;
}

// Sleeps `ms`, a stop ending it early; false when stopped.
bool Wait(int ms, const TTestObserver& observer) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (observer.StopRequested()) return false;
        // Sleeping in slices of at most 100 ms lets a stop be noticed quickly even when the poll
        // interval is long. The last slice may run slightly past the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 100)));
    }
    // Catches a stop requested during the last slice, after the loop's own check.
    return !observer.StopRequested();
}

// The duration feeds only the estimate of time left. An extended test has no default, so without
// the device's figure the estimate must come from elapsed time.
std::optional<int> TestMinutes(const THealthData& data, TSelfTestKind kind) {
    if (kind == TSelfTestKind::Extended) return data.extendedTestMinutes;
    if (data.shortTestMinutes) return data.shortTestMinutes;
    if (data.protocol == "NVMe") return 2;  // NVMe: a short self-test ends within two minutes
    return std::nullopt;
}

}  // namespace

// An empty `program` selects the platform's own choice of smartctl.
TSmartctl::TSmartctl(std::string program, int timeoutMs)
    : FProgram(program.empty() ? platform::SmartctlProgram() : std::move(program)), FTimeoutMs(timeoutMs) {}

platform::TProgramRun TSmartctl::Run(const std::vector<std::string>& arguments) const {
    return platform::RunProgram(FProgram, arguments, FTimeoutMs);
}

THealthReading ReadHealth(const TSmartctl& smartctl, const std::string& device, const std::string& deviceType,
                          const TTestObserver* observer, bool tryBridges) {
    THealthReading reading;
    // The given type is tried first, and an empty one means smartctl's own detection. Bridge types
    // are added only in that case, so a type chosen by the caller is never replaced.
    std::vector<std::string> types{deviceType};
    if (deviceType.empty() && tryBridges) types.insert(types.end(), std::begin(BridgeTypes), std::end(BridgeTypes));
    for (const std::string& type : types) {
        if (observer != nullptr && observer->StopRequested()) break;
        TCall call = Call(smartctl, Arguments(type, {"-a"}, device), device, reading.smartctlMs);
        ++reading.calls;
        // smartctl's own choice stands unless another type gives a firmer answer than "nothing here".
        const bool firmer = call.state != THealthState::NoData && call.state != THealthState::Failed;
        // The first answer is kept as a fallback. If it is NoData, a second type gives Failed and
        // a third gives Read, the third replaces it; if none is firmer, the first problem text is
        // the one reported.
        if (reading.calls == 1 || firmer) {
            reading.state = call.state;
            reading.problem = call.problem;
            reading.data = std::move(call.data);
            reading.deviceType = type;
        }
        // A device that hangs a command is not asked again; one that said "nothing" or "unknown" may be, in another way.
        if (call.timedOut || (call.state != THealthState::NoData && call.state != THealthState::Failed)) break;
    }
    reading.judgement = JudgeHealth(reading.data);
    // Only a successful read leaves a device type in the reading. When smartctl detected the type
    // itself, the one named in its data is taken, so later commands can ask for it directly.
    if (reading.state != THealthState::Read) reading.deviceType.clear();
    else if (reading.deviceType.empty()) reading.deviceType = reading.data.deviceType;
    return reading;
}

// `before` must be a reading of this same device: its type addresses each command, its log length
// helps to detect the end, and its test durations give the time left.
TSelfTestOutcome RunSelfTest(const TSmartctl& smartctl, const std::string& device, const THealthReading& before,
                             TSelfTestKind kind, TTestObserver& observer, TSelfTestTiming timing) {
    TSelfTestOutcome outcome;
    std::int64_t spentMs = 0;
    const std::string& type = before.deviceType;
    const TCall start = Call(smartctl, Arguments(type, {"-t", kind == TSelfTestKind::Short ? "short" : "long"}, device),
                             device, spentMs);
    // NoData is not a failure here, since a start command need not return health figures; the exit
    // bits tell whether the command was refused.
    if (start.state == THealthState::Missing || start.state == THealthState::Failed ||
        (start.data.exitStatus & (exitbit::CommandLine | exitbit::DeviceOpen | exitbit::CommandFailed)) != 0) {
        // The NoData problem text speaks of missing health data, which would mislead here, so
        // smartctl's messages are used in that case, or a general text when there are none.
        const std::string why = !start.problem.empty() && start.state != THealthState::NoData ? start.problem
                                : start.data.messages.empty() ? std::string(texts::SelfTestNotSupported)
                                                              : JoinedMessages(start.data);
        outcome.text = FormatText(texts::SelfTestNotStarted, {why});
        return outcome;
    }
    observer.Notify(TSelfTestStarted{kind});
    // Taken from the reading made before the start, so a test that finishes before the first look
    // still shows up as a longer log.
    const std::size_t logBefore = before.data.selfTests.size();
    const std::optional<int> minutes = TestMinutes(before.data, kind);
    const auto started = std::chrono::steady_clock::now();
    bool seenRunning = false;
    // Counts looks that show neither a running test nor a new log entry; it stops mattering once a
    // test has been seen running.
    int idlePolls = 0;
    int failedPolls = 0;
    THealthData last;
    for (int look = 0;; ++look) {
        // The first look soon: a device may end a short test at once.
        if (!Wait(look == 0 ? std::min(timing.pollMs, 1000) : timing.pollMs, observer)) {
            std::int64_t ignored = 0;
            // The test runs inside the device and would go on after this function returns, so a
            // stop must abort it explicitly. The outcome is Stopped whatever this call answers.
            Call(smartctl, Arguments(type, {"-X"}, device), device, ignored);
            outcome.result = TSelfTestResult::Stopped;
            outcome.text = std::string(texts::SelfTestAborted);
            return outcome;
        }
        TCall poll = Call(smartctl, Arguments(type, {"-c", "-l", "selftest"}, device), device, spentMs);
        if (poll.state == THealthState::Failed || poll.state == THealthState::Missing ||
            (poll.data.exitStatus & exitbit::DeviceOpen) != 0) {
            // One or two failed looks are tolerated, as the device may only be busy; a good look
            // resets the count, so only three in a row give Lost.
            if (++failedPolls >= 3) {
                outcome.result = TSelfTestResult::Lost;
                outcome.text = FormatText(texts::SelfTestLost,
                                          {poll.problem.empty() ? JoinedMessages(poll.data) : poll.problem});
                return outcome;
            }
            continue;
        }
        failedPolls = 0;
        last = std::move(poll.data);
        if (last.selfTest.running) {
            seenRunning = true;
            TSelfTestProgress progress;
            progress.kind = kind;
            progress.text = last.selfTest.text;
            if (last.selfTest.remainingPercent) {
                progress.donePercent = 100 - *last.selfTest.remainingPercent;
                // With a 10 minute test and 30 percent remaining, this gives 10 * 60 * 30 / 100 =
                // 180 seconds.
                if (minutes) progress.secondsLeft = static_cast<std::int64_t>(*minutes) * 60 * *last.selfTest.remainingPercent / 100;
            }
            // Without a stated duration, the pace so far is extended: 40 percent done after 120
            // seconds gives 120 * 60 / 40 = 180 seconds. Requiring more than 0 percent avoids a
            // division by zero.
            if (!progress.secondsLeft && progress.donePercent && *progress.donePercent > 0) {
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
                progress.secondsLeft = elapsed * (100 - *progress.donePercent) / *progress.donePercent;
            }
            observer.Notify(progress);
            continue;
        }
        // Ended: a new entry in the log, or a test seen running, or a device that never shows one running
        // (the log full, its oldest entry dropped) for three looks.
        if (last.selfTests.size() > logBefore || seenRunning || ++idlePolls >= 3) break;
    }
    if (last.selfTests.empty()) {
        outcome.result = TSelfTestResult::Passed;
        outcome.text = last.selfTest.text;
        return outcome;
    }
    // Relies on the log listing its newest entry first.
    const TSelfTestEntry& newest = last.selfTests.front();
    outcome.text = newest.status;
    // Aborted is tested first, so an interrupted test counts neither as passed nor as failed.
    outcome.result = newest.aborted ? TSelfTestResult::Aborted
                     : newest.passed ? TSelfTestResult::Passed
                                     : TSelfTestResult::Failed;
    return outcome;
}

// The observer gets the start, the reading, the self-test's events if there is one, a second
// reading if it succeeds, and the end last, on every path.
TOutcome CheckHealth(const TSmartctl& smartctl, const std::string& device, std::optional<TSelfTestKind> selfTest,
                     TTestObserver& observer, TSelfTestTiming timing, bool tryBridges) {
    const auto start = std::chrono::steady_clock::now();
    const auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    };
    observer.Notify(TTestStarted{TTestId::Health, device});
    THealthReading reading = ReadHealth(smartctl, device, {}, &observer, tryBridges);
    const bool read = reading.state == THealthState::Read;
    observer.Notify(THealthRead{device, reading, since(start)});
    // A device that could not be read is NotStarted rather than Failed, which keeps an access
    // problem apart from a bad drive.
    TOutcome outcome = !read ? TOutcome::NotStarted
                       : reading.judgement.verdict == THealthVerdict::Good ? TOutcome::Passed
                                                                           : TOutcome::Failed;
    // A poor verdict does not prevent the self-test; only an unreadable device or a stop does.
    if (read && selfTest && !observer.StopRequested()) {
        const TSelfTestOutcome done = RunSelfTest(smartctl, device, reading, *selfTest, observer, timing);
        observer.Notify(TSelfTestEnded{*selfTest, done});
        if (done.result == TSelfTestResult::NotStarted) {
            outcome = TOutcome::NotStarted;
        } else if (done.result == TSelfTestResult::Stopped) {
            outcome = TOutcome::Stopped;
        } else {
            // The health again, the test's entry in its log.
            const auto again = std::chrono::steady_clock::now();
            THealthReading after = ReadHealth(smartctl, device, reading.deviceType, &observer);
            // If the second reading fails, the first one stays and its verdict decides.
            if (after.state == THealthState::Read) {
                observer.Notify(THealthRead{device, after, since(again)});
                reading = std::move(after);
            }
            // A lost test fails the check even when the verdict is Good, because its result is
            // unknown.
            outcome = reading.judgement.verdict == THealthVerdict::Good && done.result != TSelfTestResult::Lost
                          ? TOutcome::Passed
                          : TOutcome::Failed;
        }
    }
    // A stop overrides Passed and Failed, but NotStarted is kept because it says that the check or
    // its self-test never got going.
    if (observer.StopRequested() && outcome != TOutcome::NotStarted) outcome = TOutcome::Stopped;
    observer.Notify(TTestEnded{TTestId::Health, outcome});
    return outcome;
}

}  // namespace engine::health
