#pragma once
// The real program run as a child process, as a user runs it from a shell:
// without any display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed),
// in the C locale, with SIGPIPE and SIGXFSZ at their defaults as a shell gives
// them, optionally as another user or under limits; its output kept in files.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ChildOptions {
    int uid = -1;                  // >= 0: as that user (and group), with no supplementary groups
    int outputFd = -1;             // >= 0: standard output goes there (a pipe) instead of the file
    int diagnosticsFd = -1;        // >= 0: standard error goes there (a terminal) instead of the file
    long long fileSizeLimit = -1;  // >= 0: RLIMIT_FSIZE, in bytes (`ulimit -f`)
    long long processLimit = -1;   // >= 0: RLIMIT_NPROC, the user's processes and threads (`ulimit -u`)
    std::vector<std::string> environment;  // "NAME=value", set in the child's environment
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputFolder,
                 const ChildOptions& options);
    // `uid` >= 0 runs it as that user (and group), with no supplementary groups.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputFolder,
                 int uid = -1)
        : ChildProcess(program, arguments, outputFolder, AsUser(uid)) {}
    ~ChildProcess();  // a child still running is killed
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // Its exit code once it has ended by itself; -1 if it did not within two
    // minutes, or -2 if a signal ended it.
    int Wait();
    std::string Output() const;       // standard output
    std::string Diagnostics() const;  // standard error
    std::vector<std::string> OutputLines() const;

private:
    static ChildOptions AsUser(int uid) {
        ChildOptions options;
        options.uid = uid;
        return options;
    }

    pid_t FPid = -1;
    std::string FOutputFile;
    std::string FDiagnosticsFile;
};

}  // namespace testsupport
