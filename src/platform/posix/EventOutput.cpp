#include "platform/EventOutput.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/PatientWrite.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/SysBlockDevices.h"

namespace platform {

namespace {

using posix::Descriptor;

// What a stop may hold back for its reader: more than all the lines that a test gives out after it.
constexpr std::size_t HeldBackLimit = 256 * 1024;


[[noreturn]] void Refuse(std::string_view text, const std::string& path, int errorNumber = 0) {
    throw Exception(errorNumber == 0 ? FormatText(text, {path}) : FormatText(text, {path, SystemErrorText(errorNumber)}));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What the file already there may be: a file or a FIFO, and none that the test reads or that a
// loop device shows (the image under a device, which the output would empty). Looked at on the
// handle, however the path named it: a link, a hard link or another name of the same file.
void CheckExisting(const struct stat& st, const std::string& path, const std::string& spared) {
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) Refuse(texts::OutputIsDevice, path);
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) Refuse(texts::OutputNotAFile, path);
    struct stat read {};
    if (!spared.empty() && ::stat(spared.c_str(), &read) == 0 && SameFile(read, st)) Refuse(texts::OutputIsScanned, path);
    const std::vector<std::string> loops = LoopDevicesShowing("/sys", st.st_dev, st.st_ino);
    if (!loops.empty()) Refuse(texts::OutputIsAttached, path);
}

// The file already there, opened for writing through the handle that was checked, never
// through its path again: what is written to is what was looked at.
int OpenChecked(const std::string& path, const std::string& spared) {
    // O_PATH opens nothing of the file itself: a device is not woken, a FIFO does not wait.
    const Descriptor looked(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (looked.Get() < 0) {
        if (errno == ELOOP) Refuse(texts::OutputIsLink, path);
        Refuse(texts::OutputOpenError, path, errno);
    }
    struct stat st {};
    if (::fstat(looked.Get(), &st) != 0) Refuse(texts::OutputOpenError, path, errno);
    if (S_ISLNK(st.st_mode)) Refuse(texts::OutputIsLink, path);
    CheckExisting(st, path, spared);
    // A FIFO's opening waits here for its reader, as a shell's "> FIFO" does.
    const std::string handlePath = "/proc/self/fd/" + std::to_string(looked.Get());
    const int fd = ::open(handlePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Refuse(texts::OutputOpenError, path, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !SameFile(opened, st)) {
        ::close(fd);
        Refuse(texts::OutputOpenError, path, ESTALE);
    }
    return fd;
}

}  // namespace

TEventOutput::TEventOutput(const std::string& path, const std::string& spared) {
    // A new file is made so, never through a link, with its own mode whatever the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
        fd = OpenChecked(path, spared);
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            Refuse(texts::OutputOpenError, path, error);
        }
    } else {
        Refuse(texts::OutputOpenError, path, errno);
    }
    FHandle = fd;
    FWait = posix::OutputWaitOf(fd);
    // This description is the program's alone: no one else sees it not block.
    if (FWait == TOutputWait::Reader) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TEventOutput::TEventOutput(TStandardOutput) : FStandard(true) {
    FHandle = STDOUT_FILENO;
    FOwnsHandle = false;
    FWait = posix::OutputWaitOf(STDOUT_FILENO);
    if (FWait != TOutputWait::Reader) return;
    if (const int alone = posix::OpenAlone(STDOUT_FILENO); alone >= 0) {
        FHandle = alone;
        FOwnsHandle = true;
    }
}

TEventOutput::~TEventOutput() {
    if (FOwnsHandle) ::close(static_cast<int>(FHandle));
}

bool TEventOutput::Write(std::string_view text) {
    if (FFailed) return false;
    const int fd = static_cast<int>(FHandle);
    if (FWait == TOutputWait::None) {
        while (!text.empty()) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return Settle(written == 0 ? EIO : errno);
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    // Past a pipe's worth held back after a stop, the reader is not keeping up: it is given up.
    if (!FHeldBack.empty() && FHeldBack.size() + text.size() > HeldBackLimit) return Settle(ETIMEDOUT);
    FHeldBack.append(text);
    return Settle(posix::Push(fd, FWait, FHeldBack, FSignals, posix::TPush::Wait));
}

bool TEventOutput::Drain() {
    if (FFailed || FHeldBack.empty()) return !FFailed;
    return Settle(posix::Push(static_cast<int>(FHandle), FWait, FHeldBack, FSignals, posix::TPush::Drain));
}

bool TEventOutput::Settle(int error) {
    if (error == 0) return true;
    FHeldBack.clear();
    // SIGPIPE is ignored (LetWritesFailInsteadOfSignalling): a reader gone gives EPIPE.
    const bool readerGone = error == EPIPE || error == ETIMEDOUT;
    if (FStandard && !readerGone) return true;  // that line is lost; the next ones are tried
    FFailed = true;
    if (!readerGone) FFailureReason = SystemErrorText(error);
    return false;
}

}  // namespace platform
