/*
 * Reads a device's health, runs a self-test when one is asked for, then reads the health again so
 * that the verdict takes in the test's entry. RunHealth sets up the output and the signal watch
 * first, because the report borrows both by plain pointer, and leaves the sequence itself to
 * Check. The exit code follows the last good reading, but a caught signal outranks a closed
 * output, and both outrank the verdict.
 */
#include "cli/HealthCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "cli/CommandLineTexts.h"
#include "cli/ConsoleHealthReport.h"
#include "engine/health/HealthCheck.h"
#include "platform/EventOutput.h"
#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/StopSignals.h"
#include "utils/VisibleText.h"

namespace cli {

namespace health = engine::health;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void PrintMessage(std::string_view message) {
    std::fputs(platform::FormatText(texts::cli::MessagePrefix, {VisibleText(message)}).c_str(), stderr);
}

// A device whose health could not be read exits as a usage error, not as a bad device. Any verdict
// other than Good counts as failed.
int ExitFor(const health::THealthReading& reading) {
    if (reading.state != health::THealthState::Read) return ExitUsage;
    return reading.judgement.verdict == health::THealthVerdict::Good ? ExitPassed : ExitFailed;
}

// Each way out writes one summary, timed from `start`, so the report is closed even when the
// self-test did not start or was stopped.
int Check(const TOptions& options, TConsoleHealthReport& report, const platform::StopSignals* signals) {
    const Clock::time_point start = Clock::now();
    const health::TSmartctl smartctl;
    report.Started(options.path);
    health::THealthReading reading = health::ReadHealth(smartctl, options.path, {}, &report);
    report.Health(options.path, reading, MillisecondsSince(start));
    if (reading.state == health::THealthState::Refused) {
        PrintMessage(platform::FormatText(texts::cli::HealthRefused, {options.path, options.path}));
    } else if (reading.state != health::THealthState::Read && !options.json) {
        // The text report has said it on standard output already.
    } else if (reading.state != health::THealthState::Read) {
        // In JSON mode the reason goes to standard error, apart from the JSON lines.
        PrintMessage(reading.problem);
    }
    if (reading.state == health::THealthState::Read && options.selfTest) {
        const health::TSelfTestOutcome outcome =
            health::RunSelfTest(smartctl, options.path, reading, *options.selfTest, report);
        report.SelfTestEnded(*options.selfTest, outcome);
        if (outcome.result == health::TSelfTestResult::NotStarted) {
            PrintMessage(outcome.text);
            report.Summary(reading, MillisecondsSince(start));
            return ExitUsage;
        }
        // A stopped test gets no second reading. When a signal caused the stop, RunHealth replaces
        // this code with the signal's.
        if (outcome.result == health::TSelfTestResult::Stopped) {
            report.Summary(reading, MillisecondsSince(start));
            return ExitFailed;
        }
        // The health again, with the test's entry in its log.
        const Clock::time_point again = Clock::now();
        // The device type kept from the first reading is passed on, where the first call gave
        // none. If this reading fails it is dropped, and the summary and exit code rest on the
        // first one.
        health::THealthReading after = health::ReadHealth(smartctl, options.path, reading.deviceType, &report);
        if (after.state == health::THealthState::Read) {
            reading = std::move(after);
            report.Health(options.path, reading, MillisecondsSince(again));
        }
    }
    report.Summary(reading, MillisecondsSince(start));
    // The shell's convention for a signal: an interrupt, number 2, gives 130.
    if (signals != nullptr && signals->CaughtSignal() != 0) return 128 + signals->CaughtSignal();
    return ExitFor(reading);
}

}  // namespace

int RunHealth(const TOptions& options) {
    std::unique_ptr<platform::TEventOutput> output;
    if (!options.output.empty()) {
        try {
            output = std::make_unique<platform::TEventOutput>(options.output, options.path);
        } catch (const platform::Exception& error) {
            PrintMessage(error.Message());
            return ExitUsage;
        }
    }
    std::unique_ptr<platform::StopSignals> signals;
    try {
        signals = std::make_unique<platform::StopSignals>();
    } catch (const platform::Exception&) {
        // Without the watch an interrupt ends the program at once; a running self-test goes on on the device.
    }
    try {
        // Built inside the block so that it is destroyed before `signals` and `output`, whose
        // pointers it holds. Either pointer may be null.
        TConsoleHealthReport report(options.json, signals.get(), output.get());
        const int code = Check(options, report, signals.get());
        // Tested again here because Check's early returns after a self-test skip its own signal
        // test.
        if (signals && signals->CaughtSignal() != 0) return 128 + signals->CaughtSignal();
        if (report.OutputClosed()) return ExitOutputClosed;
        return code;
    } catch (const std::exception& error) {
        PrintMessage(platform::FormatText(texts::cli::HealthUnexpectedError, {error.what()}));
        return ExitUsage;
    }
}

}  // namespace cli
