/*
 * Turns the program's arguments into one command, runs the matching test and gives back the exit
 * code. RunCommandLine parses first and stops at an error; otherwise RunTests sends the commands
 * on a device to RunOnDevice and, for the others, checks the target before calling one runner, or
 * two for the disk test. A runner builds an engine test that tells its progress to the
 * TConsoleReport, catches what escapes from it and maps its outcome to an exit code. The report
 * and the signal watch live longer than the runs, so that a caught signal or a closed output can
 * replace the runner's code at the end.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "ProgramVersion.h"
#include "cli/ClosestOption.h"
#include "cli/CommandLineTexts.h"
#include "cli/ConsoleReport.h"
#include "cli/PerformanceOptions.h"
#include "cli/WindowArguments.h"
#include "engine/probe/CapacityProbe.h"
#include "engine/analysis/FolderAnalysisEngine.h"
#include "engine/probe/ProbeJournal.h"
#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/performance/PerformanceTest.h"
#include "engine/health/HealthCheck.h"
#include "engine/speed/SpeedMeter.h"
#include "engine/surface/SurfaceScan.h"
#include "platform/DeviceNode.h"
#include "platform/EventOutput.h"
#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/Privileges.h"
#include "platform/StopSignals.h"
#include "platform/SystemCalls.h"
#include "platform/SystemServices.h"
#include "utils/VisibleText.h"

namespace cli {

namespace {

struct TTestOption {
    const char* name;
    TCommand command;
};
// ParseArguments looks names up here, and KnownOptions offers them as suggestions. An entry added
// here is parsed at once, but its command still needs a branch in RunTests or RunOnDevice.
constexpr TTestOption TestOptions[] = {
    {"--analyser", TCommand::Analyse},
    {"--espace-libre", TCommand::FreeSpace},
    {"--disque", TCommand::Disk},
    {"--surface", TCommand::Surface},
    {"--capacite", TCommand::Capacity},
    {"--restaurer", TCommand::Restore},
    {"--sante", TCommand::Health},
    {"--performances", TCommand::Performance}};
// The options that take no value.
constexpr std::string_view Flags[] = {"--json", "--verifier", "--lecture-seule", "--help", "--version"};
// The benchmark's options that take a value.
constexpr std::string_view PerformanceValues[] = {"--taille", "--passes", "--duree"};

// Every long option, for the one a mistyped option is closest to.
std::vector<std::string_view> KnownOptions() {
    // The views point at string literals, which last as long as the program, so they stay valid
    // after the return.
    std::vector<std::string_view> known;
    for (const TTestOption& test : TestOptions) known.push_back(test.name);
    known.push_back("--sortie");
    known.push_back("--autotest");
    known.insert(known.end(), std::begin(Flags), std::end(Flags));
    known.insert(known.end(), std::begin(PerformanceValues), std::end(PerformanceValues));
    return known;
}

// "option inconnue : --surfce (voulez-vous dire --surface ?)", or "argument inattendu : x".
std::string UnknownArgument(const std::string& argument) {
    // With position 0, rfind only tests the start of the text. A word without a leading dash is a
    // stray value, not a mistyped option, and gets no suggestion.
    if (argument.rfind("-", 0) != 0) return platform::FormatText(texts::cli::UnexpectedArgument, {argument});
    const std::vector<std::string_view> known = KnownOptions();
    const std::string closest = ClosestOption(argument, known);
    return closest.empty() ? platform::FormatText(texts::cli::UnknownOption, {argument})
                           : platform::FormatText(texts::cli::UnknownOptionClosest, {argument, closest});
}

// The commands on a whole device, which may send their lines to --sortie.
bool IsDeviceCommand(const TOptions& options) {
    // For the benchmark the answer depends on `readOnly`, so it is settled only once the whole
    // command line has been read.
    return options.command == TCommand::Surface || options.command == TCommand::Capacity ||
           options.command == TCommand::Restore || options.command == TCommand::Health ||
           (options.command == TCommand::Performance && options.readOnly);
}

// `message` may hold a path as typed: its control characters are shown escaped.
void PrintMessage(std::string_view message) {
    std::fputs(platform::FormatText(texts::cli::MessagePrefix, {VisibleText(message)}).c_str(), stderr);
}

int UsageError(std::string_view message) {
    PrintMessage(message);
    std::fputs(std::string(texts::cli::SeeHelp).c_str(), stderr);
    return ExitUsage;
}

// 128 + the signal's number, as a shell reports a program that a signal ended.
int ExitAfterSignal(int signalNumber) { return 128 + signalNumber; }

// A test that could not start shares the code of a wrong command line, which tells a script that
// nothing was judged, as opposed to a test that ran and failed.
int ExitFor(engine::TOutcome outcome) {
    switch (outcome) {
        case engine::TOutcome::Passed: return ExitPassed;
        case engine::TOutcome::Failed: return ExitFailed;
        case engine::TOutcome::NotStarted: return ExitUsage;
        case engine::TOutcome::Stopped: return ExitFailed;  // replaced by the signal's code
    }
    // Reached only by a value that has no case above; it counts as a failure rather than as a
    // pass.
    return ExitFailed;
}

// The last line of defence: an exception that escaped a test (its temporary
// files are deleted as it goes) is told, never left to end the program. A test
// that had started has failed; one that had not, could not start.
int UnexpectedError(const TConsoleReport& report, int startedBefore, std::string_view text, std::string_view what) {
    PrintMessage(platform::FormatText(text, {what}));
    // The count is compared with its value before the run, not with zero, because the disk test
    // runs two tests on one report. If the analysis left the count at 1 and the free-space test
    // throws before it starts, 1 > 1 is false and the code is ExitUsage.
    return report.TestsStarted() > startedBefore ? ExitFailed : ExitUsage;
}

// The analysis of `folder`; its exit code. `stayOnDrive`: the disk test's,
// which reads nothing of another file system.
int RunAnalysis(TConsoleReport& report, const std::string& folder, bool stayOnDrive) {
    const int startedBefore = report.TestsStarted();
    try {
        engine::TSpeedMeter meter(report);  // the report hears the speed of every interval too
        engine::TFolderAnalysis analysis(meter, engine::TAnalysisOptions{stayOnDrive, {}});
        return ExitFor(analysis.Run(folder));
    } catch (const platform::Exception& error) {
        // This handler does not look at the count of started tests: a platform::Exception that
        // reaches it is told as an analysis that did not start.
        PrintMessage(platform::FormatText(texts::cli::AnalysisNotStarted, {error.Message()}));
        return ExitUsage;
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::AnalysisUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::AnalysisUnexpectedError, texts::cli::UnknownError);
    }
}

// The free-space test of `drive`; its exit code.
int RunFreeSpace(TConsoleReport& report, const std::string& drive, bool verify) {
    const int startedBefore = report.TestsStarted();
    try {
        // Declared before the test that is given it, so that it is destroyed after the test, also
        // when an exception unwinds the block. The other runners with a meter keep the same order.
        engine::TSpeedMeter meter(report);
        engine::TFreeSpaceTest test(meter, platform::RealSystemServices(), engine::TFreeSpaceOptions{verify});
        const engine::TOutcome outcome = test.Run(drive);
        // The outcome says only that nothing started. The reason is read back from the report,
        // which is why the runner must ask the same report that the meter was built on.
        if (outcome == engine::TOutcome::NotStarted)
            PrintMessage(platform::FormatText(texts::cli::FreeSpaceNotStarted, {report.LastErrorMessage()}));
        return ExitFor(outcome);
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::FreeSpaceUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::FreeSpaceUnexpectedError, texts::cli::UnknownError);
    }
}

// The surface scan of the device or image `path`; its exit code. Without the
// rights to read it, the message says how to get them.
int RunSurface(TConsoleReport& report, const std::string& path) {
    const int startedBefore = report.TestsStarted();
    try {
        engine::TSpeedMeter meter(report);
        engine::TSurfaceScan scan(meter);
        const engine::TOutcome outcome = scan.Run(path);
        // Only a scan that did not start needs a word here. Missing rights get a text of their
        // own, which needs the path rather than the report's last error.
        if (outcome == engine::TOutcome::NotStarted) {
            PrintMessage(scan.AccessDenied() ? platform::FormatText(texts::cli::SurfaceRefused, {path, path})
                                             : platform::FormatText(texts::cli::SurfaceNotStarted,
                                                                    {report.LastErrorMessage()}));
        }
        return ExitFor(outcome);
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::SurfaceUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::SurfaceUnexpectedError, texts::cli::UnknownError);
    }
}

// The capacity probe of `path`, or the restore of what an interrupted one left, its journals in `journalFolder`
// (empty: the standard folder); its exit code.
int RunProbe(TConsoleReport& report, const std::string& path, bool restore, const std::string& journalFolder) {
    const int startedBefore = report.TestsStarted();
    try {
        // The probe gets the report itself, with no speed meter between them. The standard folder
        // is looked up inside the try block, so an exception from that lookup is told like one
        // from the probe. A restore has to be given the folder that the interrupted probe used, or
        // it looks for the journals elsewhere.
        engine::TCapacityProbe probe(
            report, engine::TProbeOptions{journalFolder.empty() ? engine::StandardJournalFolder() : journalFolder});
        const engine::TOutcome outcome = restore ? probe.Restore(path) : probe.Probe(path);
        if (outcome == engine::TOutcome::NotStarted) {
            // The text for missing rights takes the option as well as the path, so that it names
            // the command that was really asked for: a refused restore shows "--restaurer", not
            // "--capacite".
            PrintMessage(probe.Refusal() == engine::TProbeRefusal::AccessDenied
                             ? platform::FormatText(texts::cli::ProbeRefused,
                                                    {path, restore ? "--restaurer" : "--capacite", path})
                             : platform::FormatText(restore ? texts::cli::RestoreNotStarted : texts::cli::ProbeNotStarted,
                                                    {report.LastErrorMessage()}));
        }
        return ExitFor(outcome);
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::ProbeUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::ProbeUnexpectedError, texts::cli::UnknownError);
    }
}

// The benchmark on the drive `target` or, read only, on the device `target`; its exit code.
int RunPerformance(TConsoleReport& report, const std::string& target, const TOptions& options) {
    const int startedBefore = report.TestsStarted();
    try {
        engine::TPerformanceOptions chosen;
        // An option that was not given is negative and leaves the engine's own default in place.
        // With "--passes" alone, for instance, only `runs` changes, while the size and the
        // duration stay as TPerformanceOptions sets them.
        if (options.testBytes > 0) chosen.testBytes = options.testBytes;
        if (options.runs > 0) chosen.runs = options.runs;
        if (options.runMilliseconds > 0) chosen.runMilliseconds = options.runMilliseconds;
        chosen.readOnly = options.readOnly;
        engine::TPerformanceTest test(report, platform::RealSystemServices(), chosen);
        const engine::TOutcome outcome = test.Run(target);
        if (outcome == engine::TOutcome::NotStarted) {
            PrintMessage(test.AccessDenied() ? platform::FormatText(texts::cli::PerformanceRefused, {target, target})
                                             : platform::FormatText(texts::cli::PerformanceNotStarted,
                                                                    {report.LastErrorMessage()}));
        }
        return ExitFor(outcome);
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::PerformanceUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::PerformanceUnexpectedError, texts::cli::UnknownError);
    }
}

// The health of the device `path`, with its self-test when asked; its exit code. What kept it from
// being judged is said on standard error too, for a script that reads the JSON alone.
int RunHealth(TConsoleReport& report, const std::string& path, std::optional<engine::health::TSelfTestKind> selfTest) {
    namespace health = engine::health;
    const int startedBefore = report.TestsStarted();
    try {
        // An image file has no health to give, and a bridge's way of asking it is refused as if for want of rights.
        const engine::TOutcome outcome =
            health::CheckHealth(health::TSmartctl(), path, selfTest, report, {}, !platform::IsPlainFile(path));
        // The outcome alone does not tell why a device could not be judged, so the reading is
        // taken back from the report that was passed to CheckHealth.
        const health::THealthReading& reading = report.LastHealth();
        // The order of these tests matters. A refusal for want of rights has its own text, and any
        // other state than Read brings its own problem text.
        if (reading.state == health::THealthState::Refused) {
            PrintMessage(platform::FormatText(texts::cli::HealthRefused, {path, path}));
        } else if (reading.state != health::THealthState::Read) {
            PrintMessage(reading.problem);
        } else if (outcome == engine::TOutcome::NotStarted) {
            // The health was read here and the run still did not start, so the reason to show is
            // the self-test's.
            PrintMessage(report.LastSelfTestText());
        }
        return ExitFor(outcome);
    } catch (const std::exception& error) {
        return UnexpectedError(report, startedBefore, texts::cli::HealthUnexpectedError, error.what());
    } catch (...) {
        return UnexpectedError(report, startedBefore, texts::cli::HealthUnexpectedError, texts::cli::UnknownError);
    }
}

// The drive of `path` for the tests of a drive, or an empty text after a message.
std::string DriveForTest(const std::string& path) {
    // Asked first, so that a mistyped path is told as missing and not as one that lies on no
    // drive.
    if (!platform::PathExists(path)) {
        PrintMessage(platform::FormatText(texts::cli::PathNotFound, {path}));
        return {};
    }
    std::string drive = platform::DriveOf(path);
    if (drive.empty()) {
        PrintMessage(platform::FormatText(texts::cli::OnNoDrive, {path}));
    } else if (platform::IsOnSystemFileSystem(drive)) {
        // /dev, /proc, /sys...: filling one fills the memory, or fails at once.
        PrintMessage(platform::FormatText(texts::cli::SystemFileSystem, {drive}));
        // The empty text is the only sign of a refusal that the caller gets, so a drive that was
        // found but refused must be cleared before it is returned.
        drive.clear();
    }
    return drive;
}

// The result may be null, and a run goes on without it. Whoever holds it must test the pointer
// before asking for a caught signal, as RunOnDevice and RunTests do.
std::unique_ptr<platform::StopSignals> WatchStopSignals() {
    try {
        return std::make_unique<platform::StopSignals>();
    } catch (const platform::Exception&) {
        return nullptr;  // without the watch an interrupt ends the program at once, as for any command
    }
}

// The scan, the probe or the restore of `options.path`, its lines on standard output or into --sortie; its exit code.
int RunOnDevice(const TOptions& options, const TReportOptions& reportOptions) {
    // Opened before the signals are watched: a FIFO's opening waits for its
    // reader, and until the scan starts an interrupt may end the program at once.
    std::unique_ptr<platform::TEventOutput> output;
    if (!options.output.empty()) {
        try {
            output = std::make_unique<platform::TEventOutput>(options.output, options.path);
        } catch (const platform::Exception& error) {
            PrintMessage(error.Message());
            // Nothing has started at this point, so an output that cannot be opened counts as a
            // usage error and the device's runner is not called.
            return ExitUsage;
        }
    }
    // The report receives raw pointers to the watch and to the output. Both are declared before it
    // and are therefore destroyed after it; moving the report above them would leave it with
    // dangling pointers.
    const std::unique_ptr<platform::StopSignals> signals = WatchStopSignals();
    TConsoleReport report(reportOptions, signals.get(), output.get());
    // The last branch takes whatever the first three do not, and runs it as a probe unless the
    // command is Restore. A new device command therefore needs a branch here as well as its place
    // in IsDeviceCommand.
    const int exitCode = options.command == TCommand::Surface       ? RunSurface(report, options.path)
                         : options.command == TCommand::Performance ? RunPerformance(report, options.path, options)
                         : options.command == TCommand::Health      ? RunHealth(report, options.path, options.selfTest)
                                                                    : RunProbe(report, options.path,
                                                                               options.command == TCommand::Restore,
                                                                               options.journalFolder);
    // The signal comes first, since a stopped run also returns a code of its own. After Ctrl+C,
    // SIGINT is 2 and the program ends with 130, whatever the runner returned.
    if (signals && signals->CaughtSignal() != 0) return ExitAfterSignal(signals->CaughtSignal());
    if (report.OutputClosed()) {
        // A reader that went away needs no word; another failure does.
        if (output && !output->FailureReason().empty())
            PrintMessage(platform::FormatText(texts::cli::OutputFailed, {options.output, output->FailureReason()}));
        // A closed output outweighs the runner's result: the lines did not all reach their reader,
        // so even a passed test does not end with ExitPassed.
        return ExitOutputClosed;
    }
    return exitCode;
}

int RunTests(const TOptions& options) {
    // JSON output keeps the second setting off even when standard error is a terminal.
    const TReportOptions reportOptions{options.json, !options.json && platform::StandardErrorIsTerminal()};
    // This must come before the signals are watched below, because RunOnDevice opens its output
    // first and then sets up its own watch. It also keeps device paths away from the folder and
    // drive checks.
    if (IsDeviceCommand(options)) return RunOnDevice(options, reportOptions);
    const std::unique_ptr<platform::StopSignals> signals = WatchStopSignals();

    std::string target = options.path;
    // The analysis keeps the folder as it was given. The other commands that get here work on the
    // drive that holds the path, so "--disque" with a folder deep in a drive reads that whole
    // drive, not just the folder.
    if (options.command == TCommand::Analyse) {
        if (!platform::IsFolder(target)) {
            // The refusal is already decided; this second look only chooses between "not a folder"
            // and "not found".
            const bool exists = platform::PathExists(target);
            PrintMessage(platform::FormatText(exists ? texts::cli::NotAFolder : texts::cli::FolderNotFound, {target}));
            return ExitUsage;
        }
    } else {
        target = DriveForTest(target);
        if (target.empty()) return ExitUsage;
    }

    // One report serves both runs of the disk test, so a stop asked for during the first is still
    // known before the second. No output is passed, as ParseArguments accepts "--sortie" for
    // device commands alone.
    TConsoleReport report(reportOptions, signals.get(), nullptr);
    int exitCode = ExitPassed;
    // Merges the codes of successive runs. Failed then ExitUsage gives ExitUsage, ExitUsage then
    // failed stays ExitUsage, and a pass never replaces an earlier code.
    const auto note = [&exitCode](int code) {
        // A test that could not start outweighs one that failed.
        if (code == ExitUsage || (code == ExitFailed && exitCode == ExitPassed)) exitCode = code;
    };
    if (options.command == TCommand::Analyse || options.command == TCommand::Disk)
        note(RunAnalysis(report, target, options.command == TCommand::Disk));
    // A failed analysis does not hold back the free-space test of the disk command, but a
    // requested stop does.
    if (!report.StopRequested() && (options.command == TCommand::FreeSpace || options.command == TCommand::Disk))
        note(RunFreeSpace(report, target, options.verify));
    // Only the benchmark of a drive gets here. With `readOnly` set it was a device command and has
    // already left through RunOnDevice.
    if (options.command == TCommand::Performance) note(RunPerformance(report, target, options));
    if (signals && signals->CaughtSignal() != 0) return ExitAfterSignal(signals->CaughtSignal());
    if (report.OutputClosed()) return ExitOutputClosed;
    return exitCode;
}

}  // namespace

// Runs options that are already settled: the checks of ParseArguments and RunCommandLine are not
// repeated. The caller must pass a command that IsDeviceCommand accepts, since RunOnDevice would
// take another one for a probe.
int RunDeviceCommand(const TOptions& options) {
    return RunOnDevice(options, TReportOptions{options.json, !options.json && platform::StandardErrorIsTerminal()});
}

// The program's own name in argv[0] is skipped, so `argc` must be at least 1.
bool IsCommandLine(int argc, char* argv[]) {
    return !AsksForTheWindow(std::vector<std::string>(argv + 1, argv + argc));
}

bool WindowCanOpen(int argc, char* argv[]) {
    // Qt's own choice of a platform ("-platform offscreen", "-platform vnc"...) needs no display.
    return platform::DisplayIsNamed() || NamesQtPlatform(std::vector<std::string>(argv + 1, argv + argc));
}

int ReportNoDisplay() {
    PrintMessage(texts::cli::NoDisplay);
    std::fputs(std::string(texts::cli::WithoutDisplay).c_str(), stderr);
    return ExitUsage;
}

// Works in two steps. The loop reads one argument at a time and returns at the first error; the
// checks after it compare options with each other, which has to wait because they may come in any
// order. When `error` is set, `options` may be half filled, so a caller must look at `error`
// first.
TParseResult ParseArguments(const std::vector<std::string>& arguments) {
    TParseResult result;
    TOptions& options = result.options;
    // Null until a test is given, then the name held in TestOptions.
    const char* testOption = nullptr;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The two sides of the conditional make a temporary, whose life the reference extends to
        // the end of this turn. It is a copy of the argument, so moving `i` on to fetch a value
        // does not change it.
        const std::string& argument = arguments[i] == "-h" ? std::string("--help") : arguments[i];
        const auto equals = argument.find('=');
        // Only the first "=" separates, and only after two dashes: "--sortie=a=b" is "--sortie"
        // with the value "a=b", while "-x=1" stays whole and ends as an unknown option.
        const std::string name = argument.rfind("--", 0) == 0 ? argument.substr(0, equals) : argument;
        const bool hasValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;

        const TTestOption* test = nullptr;
        for (const TTestOption& candidate : TestOptions)
            if (name == candidate.name) test = &candidate;
        if (test != nullptr) {
            if (testOption != nullptr) {
                // Comparing pointers is enough, since both come from the same table entry when the
                // option is repeated. "--surface a --surface b" is told as given twice, "--surface
                // a --capacite b" as two tests at once.
                result.error = testOption == test->name
                                   ? platform::FormatText(texts::cli::GivenTwice, {test->name})
                                   : platform::FormatText(texts::cli::OneTestOnly, {testOption, test->name});
                return result;
            }
            std::string value;
            if (hasValue) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like: in "--surface --json" the
                // path is "--json". The increment also keeps the loop from reading it again as an
                // option.
                value = arguments[++i];
            }
            // Catches both "--surface=" and a "--surface" that ends the command line. Past this
            // check, a chosen test has a path that is not empty.
            if (value.empty()) {
                result.error = platform::FormatText(texts::cli::MissingArgument, {test->name});
                return result;
            }
            testOption = test->name;
            options.command = test->command;
            options.path = value;
            continue;
        }
        if (name == "--sortie") {
            // A non-empty output doubles as the mark that the option was already given. That works
            // because an empty value is refused below and never stored.
            if (!options.output.empty()) {
                result.error = platform::FormatText(texts::cli::GivenTwice, {name});
                return result;
            }
            if (hasValue) {
                options.output = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                options.output = arguments[++i];
            }
            if (options.output.empty()) {
                result.error = platform::FormatText(texts::cli::MissingArgument, {name});
                return result;
            }
            continue;
        }
        if (name == "--autotest") {
            if (options.selfTest) {
                result.error = platform::FormatText(texts::cli::GivenTwice, {name});
                return result;
            }
            std::string kind;
            if (hasValue) {
                kind = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                kind = arguments[++i];
            }
            if (kind.empty()) {
                result.error = platform::FormatText(texts::cli::MissingArgument, {name});
                return result;
            }
            if (kind != "court" && kind != "long") {
                result.error = platform::FormatText(texts::cli::SelfTestKindUnknown, {kind});
                return result;
            }
            // Only two kinds pass the check above, so what is not "court" is "long" here. A third
            // kind would have to be added in both places.
            options.selfTest = kind == "court" ? engine::health::TSelfTestKind::Short : engine::health::TSelfTestKind::Extended;
            continue;
        }
        if (std::find(std::begin(PerformanceValues), std::end(PerformanceValues), name) != std::end(PerformanceValues)) {
            std::string value;
            if (hasValue) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value.empty()) {
                result.error = platform::FormatText(texts::cli::MissingArgument, {name});
                return result;
            }
            // A negative number means that the option is absent, so no separate flags are needed.
            // The last branch stands for "--duree", which makes the order of the names matter when
            // an option is added to PerformanceValues.
            const bool given = name == "--taille" ? options.testBytes >= 0
                               : name == "--passes" ? options.runs >= 0
                                                    : options.runMilliseconds >= 0;
            if (given) {
                result.error = platform::FormatText(texts::cli::GivenTwice, {name});
                return result;
            }
            if (name == "--taille") {
                const std::optional<std::int64_t> bytes = ParseTestSize(value);
                if (!bytes) result.error = platform::FormatText(texts::cli::BadSize, {value});
                // A value that cannot be read leaves the field at -1, as if not given, and the
                // error set just above ends the parsing after the branches.
                options.testBytes = bytes.value_or(-1);
            } else if (name == "--passes") {
                const std::optional<int> runs = ParseRuns(value);
                if (!runs) result.error = platform::FormatText(texts::cli::BadRuns, {value});
                options.runs = runs.value_or(-1);
            } else {
                const std::optional<std::int64_t> milliseconds = ParseRunLength(value);
                if (!milliseconds) result.error = platform::FormatText(texts::cli::BadDuration, {value});
                options.runMilliseconds = milliseconds.value_or(-1);
            }
            if (!result.error.empty()) return result;
            continue;
        }
        if (std::find(std::begin(Flags), std::end(Flags), name) != std::end(Flags)) {
            if (hasValue) {
                result.error = platform::FormatText(texts::cli::NoArgumentTaken, {name});
                return result;
            }
            // `given` refers to the option's own field, so setting it below both stores the flag
            // and marks it as seen. The last branch takes any other name as "--version", so a flag
            // added to Flags needs a branch here.
            bool& given = name == "--json"             ? options.json
                          : name == "--verifier"       ? options.verify
                          : name == "--lecture-seule" ? options.readOnly
                          : name == "--help"           ? help
                                                       : version;
            if (given) {
                result.error = platform::FormatText(texts::cli::GivenTwice, {name});
                return result;
            }
            given = true;
            continue;
        }
        result.error = UnknownArgument(argument);
        return result;
    }
    // Help comes before version, and both replace a test that was also given and skip the checks
    // below. They do not hide an error from the loop: "--help --surfce" is still refused.
    if (help) {
        options.command = TCommand::Help;
    } else if (version) {
        options.command = TCommand::Version;
    } else if (options.command == TCommand::None) {
        result.error = std::string(texts::cli::NoTest);
    } else if (options.verify && options.command == TCommand::Analyse) {
        result.error = std::string(texts::cli::VerifyWithoutFreeSpace);  // the analysis writes nothing to check
    } else if (options.verify && options.command == TCommand::Surface) {
        // Of the tests, only "--espace-libre" and "--disque" get through these checks with
        // "--verifier": they are the two that call RunFreeSpace, which takes it.
        result.error = std::string(texts::cli::VerifyWithoutFreeSpaceSurface);
    } else if (options.verify && (options.command == TCommand::Capacity || options.command == TCommand::Restore)) {
        result.error = std::string(texts::cli::VerifyWithProbe);
    } else if (options.verify && options.command == TCommand::Health) {
        result.error = std::string(texts::cli::VerifyWithHealth);
    } else if (options.selfTest && options.command != TCommand::Health) {
        result.error = std::string(texts::cli::SelfTestWithoutHealth);
    } else if (options.verify && options.command == TCommand::Performance) {
        result.error = std::string(texts::cli::VerifyWithPerformance);
    } else if (options.command != TCommand::Performance &&
               (options.readOnly || options.testBytes >= 0 || options.runs >= 0 || options.runMilliseconds >= 0)) {
        // Names a single option even when several were given, in this fixed order and not in the
        // order typed. "--duree" needs no test, as the condition leaves nothing else.
        result.error = platform::FormatText(texts::cli::PerformanceOptionAlone,
                                            {options.readOnly            ? "--lecture-seule"
                                             : options.testBytes >= 0    ? "--taille"
                                             : options.runs >= 0         ? "--passes"
                                                                         : "--duree"});
    } else if (options.readOnly && options.testBytes >= 0) {
        result.error = std::string(texts::cli::SizeWithReadOnly);
    } else if (!options.output.empty() && !IsDeviceCommand(options)) {
        // For the benchmark, "--sortie" is accepted only together with "--lecture-seule", wherever
        // the two stand on the command line.
        result.error = std::string(texts::cli::OutputWithoutSurface);
    }
    return result;
}

int RunCommandLine(int argc, char* argv[]) {
    // The user's language for the system's error texts; numbers keep their ".".
    std::setlocale(LC_ALL, "");
    // Must follow the call for LC_ALL, which sets every category and would undo it.
    std::setlocale(LC_NUMERIC, "C");
    const TParseResult parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return UsageError(parsed.error);
    // This depends on the rights the process runs with and not on the arguments, so it is checked
    // here, before any output is opened, and ParseArguments gives the same result for the same
    // arguments.
    if (!parsed.options.output.empty() && platform::GivenRights() == platform::TGivenRights::Other)
        return UsageError(texts::cli::OutputWithGivenRights);
    switch (parsed.options.command) {
        case TCommand::Help:
            std::fputs(std::string(texts::cli::Usage).c_str(), stdout);
            return ExitPassed;
        case TCommand::Version:
            std::printf("%s %s\n", std::string(ProgramName).c_str(), std::string(ProgramVersion).c_str());
            return ExitPassed;
        // ParseArguments has already refused a command line without a test, so what is left here
        // is a test to run.
        default:
            return RunTests(parsed.options);
    }
}

}  // namespace cli
