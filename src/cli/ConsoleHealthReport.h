#pragma once
// The command line's report of a health check (--sante): the device's
// identity, its verdict with its reasons, the figures that matter and the
// whole attribute table, the self-test log, a self-test's progress and end;
// as text, or with --json one object a line (engine/EventSchema.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/health/HealthCheck.h"

namespace platform {
class StopSignals;
class TEventOutput;
}  // namespace platform

namespace cli {

class TConsoleHealthReport : public engine::health::THealthObserver {
public:
    // The lines go to `output`, or to standard output when it is null; a stop caught by `signals` (may be null),
    // or the reader gone, stops the check.
    TConsoleHealthReport(bool json, const platform::StopSignals* signals, platform::TEventOutput* output);
    ~TConsoleHealthReport() override;
    TConsoleHealthReport(const TConsoleHealthReport&) = delete;
    TConsoleHealthReport& operator=(const TConsoleHealthReport&) = delete;

    bool StopRequested() const override;
    void SelfTestStarted(engine::health::TSelfTestKind kind) override;
    void SelfTestProgress(const engine::health::TSelfTestProgress& progress) override;

    void Started(const std::string& device);
    // The health as read; `milliseconds` since the request.
    void Health(const std::string& device, const engine::health::THealthReading& reading, std::int64_t milliseconds);
    void SelfTestEnded(engine::health::TSelfTestKind kind, const engine::health::TSelfTestOutcome& outcome);
    // The last line: the verdict, or why there is none.
    void Summary(const engine::health::THealthReading& reading, std::int64_t milliseconds);

    bool OutputClosed() const { return FOutputClosed; }

private:
    void WriteLine(const std::string& text);
    void WriteHealthText(const std::string& device, const engine::health::THealthReading& reading);
    void WriteHealthJson(const std::string& device, const engine::health::THealthReading& reading,
                         std::int64_t milliseconds);

    bool FJson;
    const platform::StopSignals* FSignals;
    std::unique_ptr<platform::TEventOutput> FStandardOutput;
    platform::TEventOutput* FOutput;
    bool FOutputClosed = false;
    std::chrono::steady_clock::time_point FLastProgress;
};

}  // namespace cli
