#include "faultfs/FaultFsMount.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

bool IsMountPoint(const std::string& path) {
    struct stat self {}, parent {};
    return ::stat(path.c_str(), &self) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the end of `pid` for a while; true, with its wait status, when it has ended.
bool Reaped(pid_t pid, std::chrono::milliseconds patience, int& status) {
    const auto deadline = Clock::now() + patience;
    do {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace

FaultFsMount::FaultFsMount(const std::string& description, Serving serving) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        FWhy = std::string("no usable /dev/fuse: ") + std::strerror(errno);
        return;
    }
    if (::geteuid() != 0) {
        FWhy = "mounting the faulty file system for every user needs root";
        return;
    }
    char pattern[] = "/tmp/disktest-faultfs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        FWhy = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    FStateFolder = pattern;
    FMountPoint = FStateFolder + "/drive";
    ::mkdir(FMountPoint.c_str(), 0755);
    ::chmod(FStateFolder.c_str(), 0755);  // a test may run a child as an ordinary user
    const bool image = serving == Serving::Image;
    std::ofstream(FStateFolder + (image ? "/medium" : "/tree")) << description;
    std::ofstream(FStateFolder + "/control");

    // Everything the child needs is made before the fork: after it, only plain system calls.
    const std::string logPath = FStateFolder + "/daemon.log";
    const pid_t parent = ::getpid();
    FDaemon = ::fork();
    if (FDaemon < 0) {
        FWhy = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (FDaemon == 0) {
        // Ends, and so unmounts, when the test process dies without its destructor.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(3);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        if (image)
            ::execl(FAULTFS_DAEMON, FAULTFS_DAEMON, "--image", FStateFolder.c_str(), FMountPoint.c_str(), nullptr);
        else
            ::execl(FAULTFS_DAEMON, FAULTFS_DAEMON, FStateFolder.c_str(), FMountPoint.c_str(), nullptr);
        ::_exit(127);
    }

    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (IsMountPoint(FMountPoint)) {
            FMounted = true;
            return;
        }
        int status = 0;
        if (::waitpid(FDaemon, &status, WNOHANG) == FDaemon) {
            FDaemon = -1;
            FWhy = "faultfs ended before it was mounted: " + ReadWhole(logPath);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FWhy = "faultfs was not mounted within 30 s: " + ReadWhole(logPath);
}

FaultFsMount::~FaultFsMount() {
    Unmount();
    if (FStateFolder.empty()) return;
    for (const char* name : {"tree", "medium", "backing", "control", "changes", "status", "status.new", "daemon.log"})
        ::unlink((FStateFolder + "/" + name).c_str());
    ::rmdir(FMountPoint.c_str());
    ::rmdir(FStateFolder.c_str());
}

void FaultFsMount::Unmount() {
    if (FDaemon > 0) SetControl("release");  // nothing may stay held while the daemon ends
    if (FMounted) ::umount2(FMountPoint.c_str(), MNT_DETACH);
    FMounted = false;
    if (FDaemon <= 0) return;
    // Unmounted, the daemon ends by itself; one that does not is asked to, then made to.
    int status = 0;
    bool asked = false;
    if (!Reaped(FDaemon, std::chrono::seconds(5), status)) {
        asked = true;
        ::kill(FDaemon, SIGTERM);
        if (!Reaped(FDaemon, std::chrono::seconds(10), status)) {
            ::kill(FDaemon, SIGKILL);
            ::waitpid(FDaemon, &status, 0);
        }
    }
    FDaemon = -1;
    // libfuse ends with 8 when a signal ended it, or when the kernel tore the
    // connection down while the daemon was taking a last request of the
    // unmount: its read then fails with ECONNABORTED instead of ENODEV.
    const std::string log = ReadWhole(FStateFolder + "/daemon.log");
    const bool lastRequestCut = log.find("reading device: Software caused connection abort") != std::string::npos &&
                                log.find("Sanitizer") == std::string::npos;
    const bool endedWell =
        WIFEXITED(status) && (WEXITSTATUS(status) == 0 || ((asked || lastRequestCut) && WEXITSTATUS(status) == 8));
    const bool endedBySignal = asked && WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGKILL);
    if (!endedWell && !endedBySignal) {
        // The daemon failed (a crash, a sanitizer report): what the test saw cannot be trusted.
        std::fprintf(stderr, "faultfs ended with wait status %d:\n%s\n", status, log.c_str());
        std::abort();
    }
}

void FaultFsMount::SetControl(const std::string& text) const {
    const std::string temporary = FStateFolder + "/control.new";
    std::ofstream(temporary) << text << '\n';
    ::rename(temporary.c_str(), (FStateFolder + "/control").c_str());
}

bool FaultFsMount::IsHeld() const { return ReadWhole(FStateFolder + "/status").rfind("held ", 0) == 0; }

bool FaultFsMount::WaitUntilHeld() const {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < deadline) {
        if (IsHeld()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> FaultFsMount::Changes() const {
    std::vector<std::string> lines;
    std::ifstream in(FStateFolder + "/changes");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testsupport
