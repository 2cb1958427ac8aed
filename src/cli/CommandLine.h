#pragma once
// The program's command line: `disktest --analyser DOSSIER`, `--espace-libre
// DISQUE`, `--disque DISQUE`, `--surface PERIPHERIQUE`, `--capacite
// PERIPHERIQUE`, `--performances DISQUE` (or PERIPHERIQUE with `--lecture-seule`)
// run a test without any window or display, `--restaurer
// PERIPHERIQUE` restores what an interrupted probe left in its journal,
// `--sante PERIPHERIQUE [--autotest court|long]` tells the device's health;
// `--help` (or `-h`), `--version`. Qt-free: nothing here opens a display connection.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/health/HealthReading.h"

namespace cli {

enum class TCommand { None, Analyse, FreeSpace, Disk, Surface, Capacity, Restore, Health, Performance, Help, Version };

struct TOptions {
    TCommand command = TCommand::None;
    std::string path;
    bool json = false;
    bool verify = false;  // the free-space test compares what it reads back
    std::string output;   // --sortie: the scan's lines go there instead of standard output
    std::optional<engine::health::TSelfTestKind> selfTest;  // --autotest court|long, with --sante
    // The benchmark's: --lecture-seule (a whole device, read only), --taille, --passes, --duree (-1: the default).
    bool readOnly = false;
    std::int64_t testBytes = -1;
    int runs = -1;
    std::int64_t runMilliseconds = -1;
    // Where the probe keeps its journals; empty: engine::StandardJournalFolder(). Set by disktest-helper only.
    std::string journalFolder;
};

struct TParseResult {
    TOptions options;
    std::string error;  // French, empty when the arguments are sound
};

// Exit codes.
inline constexpr int ExitPassed = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;  // bad usage, or a test that could not start
// 128 + SIGPIPE (13), what a shell shows for a program a closed pipe ended: the
// reader of standard output went away, so the test stopped and cleaned up.
inline constexpr int ExitOutputClosed = 141;

// True when the arguments ask for the command line rather than the window:
// anything but none at all or Qt's own options ("-platform ...", see
// WindowArguments.h), so that a mistyped option is told, not ignored by a window.
bool IsCommandLine(int argc, char* argv[]);

// True when the window may find a display (see platform::DisplayIsNamed), or
// Qt's "-platform" option chooses where it goes. Qt would abort without one.
bool WindowCanOpen(int argc, char* argv[]);
// Says on standard error that no display was found and how to run a test
// without one; returns the exit code (ExitUsage).
int ReportNoDisplay();

// `arguments` without the program's name.
TParseResult ParseArguments(const std::vector<std::string>& arguments);

// Runs the scan, the probe, the restore or the health check that `options` ask for; returns the exit code.
int RunDeviceCommand(const TOptions& options);

// Runs what the arguments ask for; returns the exit code.
int RunCommandLine(int argc, char* argv[]);

}  // namespace cli
