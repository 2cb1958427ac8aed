#include "platform/posix/PatientWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/StopSignals.h"

namespace platform::posix {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point since) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    return static_cast<int>(std::max<long long>(0, ReaderPatienceMs - waited));
}

}  // namespace

TOutputWait OutputWaitOf(int fd) {
    if (::isatty(fd) == 1) return TOutputWait::Terminal;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return TOutputWait::None;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? TOutputWait::Reader : TOutputWait::None;
}

int OpenAlone(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    // A new description of the same pipe; with no reader left it fails (ENXIO), and the write will tell.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int alone = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (alone < 0) return -1;
    struct stat opened {};
    if (::fstat(alone, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(alone);
        return -1;
    }
    return alone;
}

int Push(int fd, TOutputWait wait, std::string& pending, const StopSignals* signals, TPush how) {
    const int stopHandle = signals != nullptr ? static_cast<int>(signals->NotifyHandle()) : -1;
    Clock::time_point lastTaken = Clock::now();
    while (!pending.empty()) {
        // Once a stop is asked, nothing waits but the last chance that Drain() gives.
        const bool holding = how == TPush::Wait && signals != nullptr && signals->CaughtSignal() != 0;
        const bool patient = how == TPush::Drain || wait == TOutputWait::Reader;
        const int timeout = holding ? 0 : patient ? MillisecondsLeft(lastTaken) : -1;
        pollfd watched[2] = {{fd, POLLOUT, 0}, {stopHandle, POLLIN, 0}};
        const nfds_t count = how == TPush::Wait && !holding && stopHandle >= 0 ? 2 : 1;
        const int ready = ::poll(watched, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal: the next turn sees whether it asks a stop
            return errno;
        }
        if (watched[0].revents != 0) {
            // Writable, or an error (a reader gone) that the write tells.
            const ssize_t written = ::write(fd, pending.data(), std::min<std::size_t>(pending.size(), PIPE_BUF));
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
                lastTaken = Clock::now();
                continue;
            }
            if (written < 0 && (errno == EAGAIN || errno == EINTR)) continue;  // another writer was first
            return written == 0 ? EIO : errno;
        }
        if (ready > 0) continue;  // the stop's handle: the next turn holds back
        if (holding) return 0;
        return ETIMEDOUT;
    }
    return 0;
}

}  // namespace platform::posix
