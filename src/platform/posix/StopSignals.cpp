#include "platform/StopSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace platform {

namespace {

constexpr std::array<int, 3> CaughtSignals = {SIGINT, SIGTERM, SIGHUP};

// The handler can reach nothing but this: the write end of the pipe.
volatile std::sig_atomic_t notifyFd = -1;
// Lock-free, so the handler may set it, whichever thread the signal lands on.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, CaughtSignals.size()> formerActions{};

extern "C" void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    caughtSignal.store(signalNumber, std::memory_order_relaxed);
    const char byte = 1;
    // The pipe does not block; a full pipe already holds a pending request.
    [[maybe_unused]] ssize_t ignored = ::write(notifyFd, &byte, 1);
    errno = savedErrno;
}

// Caught rather than ignored: an ignored signal stays ignored in any program
// started from this one, a caught one is back to its default there.
extern "C" void OnWriteFailureSignal(int) {}

}  // namespace

void LetWritesFailInsteadOfSignalling() {
    struct sigaction action {};
    action.sa_handler = OnWriteFailureSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGPIPE, SIGXFSZ}) ::sigaction(signalNumber, &action, nullptr);
}

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(FormatText(texts::StopSignalsError, {SystemErrorText(errno)}));
    FReadHandle = fds[0];
    FWriteHandle = fds[1];
    notifyFd = fds[1];
    caughtSignal.store(0, std::memory_order_relaxed);

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) ::sigaction(CaughtSignals[i], &action, &formerActions[i]);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) ::sigaction(CaughtSignals[i], &formerActions[i], nullptr);
    notifyFd = -1;
    ::close(static_cast<int>(FReadHandle));
    ::close(static_cast<int>(FWriteHandle));
}

int StopSignals::CaughtSignal() const { return caughtSignal.load(std::memory_order_relaxed); }

bool StopSignals::TakePending() {
    bool pending = false;
    char bytes[64];
    ssize_t count;
    while ((count = ::read(static_cast<int>(FReadHandle), bytes, sizeof bytes)) > 0) pending = true;
    return pending;
}

}  // namespace platform
