#include "platform/EventOutput.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace platform {

namespace {

[[noreturn]] void Refuse(int fd, std::string_view text, const std::string& path, int errorNumber = 0) {
    if (fd >= 0) ::close(fd);
    throw Exception(errorNumber == 0 ? FormatText(text, {path}) : FormatText(text, {path, SystemErrorText(errorNumber)}));
}

}  // namespace

TEventOutput::TEventOutput(const std::string& path, const std::string& spared) {
    // A device is refused unopened; once open, what was opened is looked at
    // again, then a file is emptied, as a shell's "> FILE" does.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && S_ISBLK(named.st_mode)) Refuse(-1, texts::OutputIsDevice, path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) Refuse(-1, texts::OutputOpenError, path, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) Refuse(fd, texts::OutputOpenError, path, errno);
    if (S_ISBLK(opened.st_mode)) Refuse(fd, texts::OutputIsDevice, path);
    struct stat read {};
    if (!spared.empty() && ::stat(spared.c_str(), &read) == 0 && read.st_dev == opened.st_dev &&
        read.st_ino == opened.st_ino)
        Refuse(fd, texts::OutputIsScanned, path);
    if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) Refuse(fd, texts::OutputOpenError, path, errno);
    handle_ = fd;
}

TEventOutput::~TEventOutput() { ::close(static_cast<int>(handle_)); }

bool TEventOutput::Write(std::string_view text) {
    while (!failed_ && !text.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            // SIGPIPE is ignored (LetWritesFailInsteadOfSignalling): a reader gone gives EPIPE.
            if (written == 0 || errno != EPIPE) failureReason_ = SystemErrorText(written == 0 ? EIO : errno);
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return !failed_;
}

}  // namespace platform
