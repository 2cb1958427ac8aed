#pragma once
// Reading a device's health through smartctl, and its self-tests. The device
// is only ever asked: SMART reads, a self-test's start, its status and its
// abort; nothing is written to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/health/HealthData.h"
#include "engine/health/HealthVerdict.h"
#include "platform/Smartctl.h"

namespace engine::health {

// How long one call of smartctl may take: a device that hangs a command is given up.
inline constexpr int SmartctlTimeoutMs = 30000;

// How smartctl is run: the real one (platform::RunProgram), or one a test names.
class TSmartctl {
public:
    // `program`: an absolute path; empty for platform::SmartctlProgram(). `timeoutMs`: how long one call may take.
    explicit TSmartctl(std::string program = {}, int timeoutMs = SmartctlTimeoutMs);
    const std::string& Program() const { return FProgram; }
    int TimeoutMs() const { return FTimeoutMs; }
    platform::TProgramRun Run(const std::vector<std::string>& arguments) const;

private:
    std::string FProgram;
    int FTimeoutMs;
};

// The device types tried, in order, when the plain call finds no health data: the
// SCSI-to-ATA translation of most USB bridges (16- then 12-byte commands), then
// the NVMe and ATA bridges' own.
inline constexpr const char* BridgeTypes[] = {"sat",        "sat,12",     "sntjmicron",  "sntasmedia",
                                              "sntrealtek", "usbjmicron", "usbprolific", "usbsunplus"};

enum class THealthState {
    Read,     // health data read
    NoData,   // the device answered, without health data
    Refused,  // no permission to ask the device
    NotFound, // no such device
    Missing,  // no smartctl
    Failed,   // smartctl did not answer, or not in JSON
};

struct THealthReading {
    THealthState state = THealthState::Failed;
    std::string problem;     // French, for every state but Read
    THealthData data;        // what the last call read
    THealthJudgement judgement;
    std::string deviceType;  // the -d type that found the data; empty for smartctl's own choice
    std::int64_t smartctlMs = 0;  // the time spent in smartctl, every call added
    int calls = 0;
};

// Something that wants to stop the work (a signal, a window's stop).
class THealthObserver;

// The health of `device` (its JSON, its verdict). Where smartctl's own choice
// finds no health data, the bridge types are tried (unless `deviceType` is given:
// then it alone). Never throws.
THealthReading ReadHealth(const TSmartctl& smartctl, const std::string& device, const std::string& deviceType = {},
                          const THealthObserver* observer = nullptr);

// A self-test.
enum class TSelfTestKind { Short, Extended };

struct TSelfTestProgress {
    TSelfTestKind kind = TSelfTestKind::Short;
    std::optional<int> donePercent;
    std::optional<std::int64_t> secondsLeft;
    std::string text;  // the device's status, as smartctl says it
};

enum class TSelfTestResult { Passed, Failed, Aborted, Stopped, NotStarted, Lost };

struct TSelfTestOutcome {
    TSelfTestResult result = TSelfTestResult::NotStarted;
    std::string text;  // the log's status, or why it did not run (French)
};

class THealthObserver {
public:
    virtual ~THealthObserver() = default;
    virtual bool StopRequested() const { return false; }
    virtual void SelfTestStarted(TSelfTestKind) {}
    virtual void SelfTestProgress(const TSelfTestProgress&) {}
};

struct TSelfTestTiming {
    int pollMs = 5000;  // between two looks at the status
};

// Starts a self-test of `device` (read with ReadHealth as `before`), follows it to
// its end and reads its result from the log. A stop asked through `observer`
// aborts it on the device (smartctl -X).
TSelfTestOutcome RunSelfTest(const TSmartctl& smartctl, const std::string& device, const THealthReading& before,
                             TSelfTestKind kind, THealthObserver& observer, TSelfTestTiming timing = {});

}  // namespace engine::health
