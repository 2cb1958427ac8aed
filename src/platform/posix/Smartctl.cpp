/*
 * Runs a program without a shell and collects its standard output through a pipe, under one time
 * limit that covers both the reading and the wait for its end. Either of the two loops may set
 * timedOut, and that flag alone decides whether the child is killed and what exit status is
 * reported. Failures to start come back as text in the TProgramRun.
 */
#include "platform/Smartctl.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/Descriptor.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A steady clock, so setting the system's time neither shortens nor stretches the limit.
std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The child's status once it ended; -1 for a signal.
int ExitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

// An absolute path, as RunProgram() demands.
std::string SmartctlProgram() { return "/usr/sbin/smartctl"; }

std::string SmartctlDeviceName(const std::string& device) { return device; }

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
    TProgramRun run;
    struct stat info {};
    // A relative name is refused, since it would depend on the current folder. stat() follows
    // links, so a link to a regular file passes.
    if (program.empty() || program[0] != '/' || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        run.failure = FormatText(texts::ProgramMissing, {program});
        return run;
    }
    int fds[2];
    // Both ends close themselves in the child at exec; the copy that dup2 makes as its standard
    // output does not carry that flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.failure = FormatText(texts::ProgramStartError, {program, SystemErrorText(errno)});
        return run;
    }
    posix::Descriptor readEnd(fds[0]);
    posix::Descriptor writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading from /dev/null ends at once, so a child that asks for input does not wait on the
    // caller's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with the default actions and no blocked signal, whatever this program set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A fixed environment: English messages, and nothing of the caller's (no PATH to look anything up through).
    char localeAll[] = "LC_ALL=C";
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* environment[] = {localeAll, path, nullptr};

    const Clock::time_point start = Clock::now();
    pid_t child = -1;
    // posix_spawn() returns its error number, so errno is not consulted here.
    const int spawnError = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(writeEnd.Release());
    if (spawnError != 0) {
        run.failure = FormatText(texts::ProgramStartError, {program, SystemErrorText(spawnError)});
        return run;
    }
    // From here on failure stays empty; a run that takes too long is told by timedOut.
    run.started = true;

    char buffer[65536];
    // The read reports the end only when no write end is open any more, which is why this process
    // closed its own right after the spawn.
    for (;;) {
        // Measured from the start each turn, so a child that keeps writing gains no time: with a
        // limit of 5000 ms and 4200 gone, poll() waits at most 800.
        const std::int64_t left = timeoutMs - MillisecondsSince(start);
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd entry{readEnd.Get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the time left is checked again
        const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its output: it ends
        // Output beyond MaxProgramOutput is still read but dropped, so the child does not block on
        // a full pipe. With 10 bytes of room and 4096 read, 10 are kept.
        const std::size_t room = MaxProgramOutput - std::min(MaxProgramOutput, run.output.size());
        run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    // A child that closed its output but lingers is held to the same limit.
    int status = 0;
    while (!run.timedOut) {
        // Returns 0 while the child still runs, so the limit can be checked between looks.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) break;
        if (MillisecondsSince(start) >= timeoutMs) {
            run.timedOut = true;
            break;
        }
        ::usleep(2000);
    }
    if (run.timedOut) {
        ::kill(child, SIGKILL);
        // The killed child must still be waited for, or it would remain as a zombie; a signal that
        // interrupts the wait only repeats it.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // After a timeout the status is -1 even if the child ended just before the kill; the output
    // read so far is kept.
    run.exitStatus = run.timedOut ? -1 : ExitStatusOf(status);
    run.milliseconds = MillisecondsSince(start);
    return run;
}

}  // namespace platform
