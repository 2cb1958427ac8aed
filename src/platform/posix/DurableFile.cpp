/*
 * Writes files whose contents and names are meant to survive a power cut, and makes the folders
 * that hold them. A new file's bytes go out with Write, and Sync then flushes first the data and
 * then the folder holding its name, since a flushed file can still be lost with its folder entry.
 * Removing and renaming flush the folder in the same way, but hand back an error text where the
 * class throws. Folders are made in two ways: plainly along a path, or step by step through
 * descriptors for paths that only root may change.
 */
#include "platform/DurableFile.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformTexts.h"
#include "platform/Privileges.h"
#include "platform/SystemCalls.h"

namespace platform {

namespace {

// "/a/b" gives "/a", "/x" gives "/", and a bare "x" gives "." because it lies in the current
// folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error number is taken before close, which may overwrite errno.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

[[noreturn]] void RaiseWriteError(int error) {
    const std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(error)});
    if (error == ENOSPC || error == EDQUOT) throw DriveFullError(text);
    throw Exception(text);
}

}  // namespace

// O_EXCL makes an existing name an error, a link included, so the object only ever writes to a
// file it has just made.
TDurableFile::TDurableFile(const std::string& path) : FPath(path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        const std::string text = FormatText(texts::FileCreateError, {path, SystemErrorText(error)});
        if (error == ENOSPC || error == EDQUOT) throw DriveFullError(text);
        throw Exception(text);
    }
    FHandle = fd;
    ::fchmod(fd, 0600);  // the umask took nothing from 0600; said again, so that nothing else may
}

TDurableFile::~TDurableFile() { ::close(static_cast<int>(FHandle)); }

void TDurableFile::Write(const void* bytes, std::int64_t count) {
    const auto* data = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(static_cast<int>(FHandle), data, static_cast<std::size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) RaiseWriteError(errno);
        // A write that takes nothing and gives no error is reported as a full drive; trying again
        // could loop forever.
        if (written == 0) RaiseWriteError(ENOSPC);
        data += written;
        count -= written;
    }
}

void TDurableFile::Sync() {
    if (::fdatasync(static_cast<int>(FHandle)) != 0) RaiseWriteError(errno);
    // The folder entry needs flushing once, as later writes do not change the name. The flag is
    // set only after success, so a failed folder flush is tried again by the next Sync.
    if (!FFolderSynced) {
        if (const int error = SyncFolder(FPath); error != 0) RaiseWriteError(error);
        FFolderSynced = true;
    }
}

// An empty result means success. A text may also mean that the file is gone but its folder could
// not be flushed.
std::string RemoveDurably(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return SystemErrorText(errno);
    const int error = SyncFolder(path);
    return error == 0 ? std::string() : SystemErrorText(error);
}

// The rename puts the new file in place of the old in one step, so `to` never names a half-written
// file. As with removal, an error text does not prove that nothing changed.
std::string ReplaceDurably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return SystemErrorText(errno);
    const int error = SyncFolder(to);
    return error == 0 ? std::string() : SystemErrorText(error);
}

void MakeFolders(const std::string& path) {
    // Starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b", where the search
    // finds no more slashes and the loop ends.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw Exception(FormatText(texts::FolderCreateError, {part, SystemErrorText(errno)}));
        if (slash == std::string::npos) break;
    }
    // EEXIST above is also what a plain file of that name gives, so the end result is checked to
    // be a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception(FormatText(texts::FolderCreateError, {path, SystemErrorText(ENOTDIR)}));
}

// A folder of the path that root's files may live under: root's, no one else may write to it.
bool RootsAlone(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Walks down from "/" holding one open folder at a time, and checks each before going into it.
// "/var/lib/x" opens "/var", "lib" within it, then "x" within that, making what is absent.
void MakeRootsFolders(const std::string& path) {
    const auto refuse = [&path](const std::string& part) {
        throw Exception(FormatText(texts::FolderNotRoots, {part.empty() ? "/" : part, path}));
    };
    if (path.empty() || path[0] != '/') refuse(path);
    int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || !RootsAlone(folder)) {
        if (folder >= 0) ::close(folder);
        refuse("/");
    }
    std::string walked;
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        start = slash + 1;
        // Doubled or trailing slashes and "." name no new folder.
        if (name.empty() || name == ".") continue;
        walked += "/" + name;
        if (name == "..") {
            ::close(folder);
            refuse(walked);
        }
        // Each step from the one before, never through a link: nothing between "/" and here may be swapped.
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means that someone made the folder since the open failed; it is opened and
            // checked like any other.
            if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(folder);
                throw Exception(FormatText(texts::FolderCreateError, {walked, SystemErrorText(error)}));
            }
            next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) ::fchmod(next, 0755);  // whatever the umask: the window lists the journals root left
        }
        ::close(folder);
        // A link or a plain file fails to open here and is refused just as a folder with another
        // owner is.
        if (next < 0 || !RootsAlone(next)) {
            if (next >= 0) ::close(next);
            refuse(walked);
        }
        folder = next;
    }
    ::close(folder);
}

std::string ProgramDataFolder() {
    if (::geteuid() == 0) return "/var/lib/disktest";
    // With given privileges the environment is not consulted: the home folder comes from the
    // account database, and an account without an absolute one gets a path under "/nonexistent".
    if (RunsWithGivenPrivileges()) {
        const passwd* account = ::getpwuid(::geteuid());
        return std::string(account != nullptr && account->pw_dir[0] == '/' ? account->pw_dir : "/nonexistent") +
               "/.local/share/disktest";
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/disktest";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.local/share/disktest";
}

}  // namespace platform
