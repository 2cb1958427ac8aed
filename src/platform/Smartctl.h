#pragma once
// smartctl (smartmontools), the source of a device's health, run as a child
// by its absolute path, never looked up through PATH: Linux /usr/sbin/smartctl,
// Windows smartctl.exe beside the program. Its standard output is captured
// (bounded), its standard input is empty, its messages are in English
// (LC_ALL=C), and it is ended when it outlives its time limit.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The smartctl this program runs.
std::string SmartctlProgram();
// The name smartctl knows `device` by: as it is on POSIX; Windows \\.\PhysicalDriveN
// becomes /dev/pdN (smartctl's name for that disk), any other name stays as it is.
std::string SmartctlDeviceName(const std::string& device);

struct TProgramRun {
    bool started = false;     // false: the program is missing or could not be started (see `failure`)
    bool timedOut = false;    // it outlived its limit and was ended
    int exitStatus = -1;      // its exit status; -1 when it was ended by a signal or never ran
    std::string output;       // its standard output, at most MaxProgramOutput bytes
    std::string failure;      // French: why it could not start
    std::int64_t milliseconds = 0;  // from its start to its end
};

inline constexpr std::size_t MaxProgramOutput = 8 * 1024 * 1024;

// Runs `program` (an absolute path) with `arguments` (argv[1..]), waits at most
// `timeoutMs`, and returns what it printed and how it ended. Never throws.
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace platform

namespace platform::texts {

inline constexpr std::string_view ProgramMissing = "le programme « %s » est introuvable";
inline constexpr std::string_view ProgramStartError = "le programme « %s » n'a pas pu être lancé : %s";

}  // namespace platform::texts
