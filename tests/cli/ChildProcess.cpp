/*
 * Runs a program through fork and execv with its output sent to files, or to descriptors the
 * caller gives, and reads those files back on request. The output is complete once Wait has seen
 * the program end. The destructor kills and reaps a child that Wait has not collected. Each new
 * child truncates the two files of its folder, so children running at the same time need separate
 * folders.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outputFolder, const ChildOptions& options)
    : FOutputFile(outputFolder + "/stdout"), FDiagnosticsFile(outputFolder + "/stderr") {
    // execv wants non-const pointers but leaves the strings alone; they belong to the caller, who
    // keeps them through this constructor. The null pointer ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes do not
    // carry the flag.
    const int output = ::open(FOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int diagnostics = ::open(FDiagnosticsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = ::fork();
    if (child == 0) {
        // Rights lent by sudo or pkexec to whoever runs the tests are not the child's, unless a test gives them.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE", "SUDO_UID",
                                 "SUDO_GID", "SUDO_USER", "SUDO_COMMAND", "PKEXEC_UID"})
            ::unsetenv(name);
        ::setenv("LC_ALL", "C", 1);
        // Set after the removals above, so a test can give one of those variables back or replace
        // LC_ALL.
        for (const std::string& variable : options.environment) {
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ::dup2(options.outputFd >= 0 ? options.outputFd : output, STDOUT_FILENO);
        ::dup2(options.diagnosticsFd >= 0 ? options.diagnosticsFd : diagnostics, STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        // A negative value asks for no limit and counts as success. Soft and hard limits are set
        // together, so an unprivileged program cannot raise its own again.
        const auto limit = [](int resource, long long value) {
            const rlimit both{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            return value < 0 || ::setrlimit(resource, &both) == 0;
        };
        if (!limit(RLIMIT_FSIZE, options.fileSizeLimit) || !limit(RLIMIT_NPROC, options.processLimit)) ::_exit(126);
        const int uid = options.uid;
        // The groups go first: after setuid has given up root, the process may no longer change
        // them.
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
                         ::setuid(static_cast<uid_t>(uid)) != 0))
            ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(output);
    ::close(diagnostics);
    FPid = child;
}

ChildProcess::~ChildProcess() {
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
}

int ChildProcess::Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            // The child is reaped and its number may be reused, so the destructor must not signal
            // it.
            FPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

std::string ChildProcess::Output() const { return ReadAll(FOutputFile); }

std::string ChildProcess::Diagnostics() const { return ReadAll(FDiagnosticsFile); }

std::vector<std::string> ChildProcess::OutputLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testsupport
