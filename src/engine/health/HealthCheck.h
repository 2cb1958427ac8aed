#pragma once
// Reading a device's health through smartctl, and its self-tests. The device
// is only ever asked: SMART reads, a self-test's start, its status and its
// abort; nothing is written to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/TestObserver.h"
#include "engine/health/HealthReading.h"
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

// The health of `device` (its JSON, its verdict). Where smartctl's own choice
// finds no health data, the bridge types are tried (unless `deviceType` is given:
// then it alone; or `tryBridges` is false: an image file, which a bridge's way
// of asking can only have refused, as if the user lacked the rights). `observer`
// (may be null) is asked whether to stop between two calls. Never throws.
THealthReading ReadHealth(const TSmartctl& smartctl, const std::string& device, const std::string& deviceType = {},
                          const TTestObserver* observer = nullptr, bool tryBridges = true);

struct TSelfTestTiming {
    int pollMs = 5000;  // between two looks at the status
};

// Starts a self-test of `device` (read with ReadHealth as `before`), follows it to
// its end and reads its result from the log; tells TSelfTestStarted, then
// TSelfTestProgress at each look while it runs. A stop asked through `observer`
// aborts it on the device (smartctl -X).
TSelfTestOutcome RunSelfTest(const TSmartctl& smartctl, const std::string& device, const THealthReading& before,
                             TSelfTestKind kind, TTestObserver& observer, TSelfTestTiming timing = {});

// The whole check, as a test: TTestStarted, THealthRead, and with `selfTest` the
// self-test's events then THealthRead again (its log holding the new entry),
// TTestEnded. Passed for "bon", Failed for "attention" and "mauvais", NotStarted
// without health data (or a self-test that could not start), Stopped on a stop.
TOutcome CheckHealth(const TSmartctl& smartctl, const std::string& device, std::optional<TSelfTestKind> selfTest,
                     TTestObserver& observer, TSelfTestTiming timing = {}, bool tryBridges = true);

}  // namespace engine::health
