/*
 * Replaces a file's whole contents through a temporary file, so that the path names either the old
 * contents or the complete new ones. The new file is written, flushed, closed and only then
 * renamed over the old. The first step that fails skips the rest, and the temporary file's
 * destructor clears up.
 */
#include "platform/FileSave.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace platform {

namespace {

// The new file beside the one it replaces: removed with its descriptor
// closed, unless it has been renamed into place.
class TNewFile {
public:
    explicit TNewFile(const std::string& folder) {
        static constexpr char Hex[] = "0123456789abcdef";
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = folder + ".disktest-";
            // Eight hex digits from 32 random bits, lowest four first: 0x1234abcd gives
            // "dcba4321".
            for (unsigned bits = entropy(), i = 0; i < 8; ++i, bits >>= 4) name.push_back(Hex[bits & 0xFU]);
            name += ".tmp";
            // 0666 and the user's umask: the mode any new file of theirs gets.
            FDescriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (FDescriptor >= 0) {
                FName = std::move(name);
                return;
            }
            // Only a name already taken is worth another try; a missing folder or a denied right
            // would fail again.
            if (errno != EEXIST) break;
        }
        FError = errno;
    }
    ~TNewFile() {
        if (FDescriptor >= 0) ::close(FDescriptor);
        if (!FName.empty()) ::unlink(FName.c_str());
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Each step returns 0 or the system's error number.
    int Error() const { return FError; }
    int Write(std::string_view contents) {
        while (!contents.empty()) {
            const ssize_t written = ::write(FDescriptor, contents.data(), contents.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return errno;
            contents.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }
    int PutOnMedium() {
        if (::fsync(FDescriptor) != 0) return errno;
        const int descriptor = FDescriptor;
        // Forgotten before the close, so that the destructor cannot close the same number twice,
        // even when close reports an error.
        FDescriptor = -1;
        return ::close(descriptor) == 0 ? 0 : errno;  // a network file system may tell only now
    }
    int RenameTo(const std::string& path) {
        if (::rename(FName.c_str(), path.c_str()) != 0) return errno;
        // With no name left, the destructor has nothing to unlink; the file now belongs to its
        // final path.
        FName.clear();
        return 0;
    }

private:
    std::string FName;
    int FDescriptor = -1;
    int FError = 0;
};

}  // namespace

void SaveWholeFile(const std::string& path, std::string_view contents) {
    const auto slash = path.rfind('/');
    // Keeps the slash, so the temporary name can be appended directly. It must be the same folder
    // because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    TNewFile file(folder);
    int error = file.Error();
    if (error == 0) error = file.Write(contents);
    if (error == 0) error = file.PutOnMedium();
    if (error == 0) error = file.RenameTo(path);
    if (error != 0) throw Exception(FormatText(texts::FileSaveError, {ExpandFileName(path), SystemErrorText(error)}));
}

}  // namespace platform
