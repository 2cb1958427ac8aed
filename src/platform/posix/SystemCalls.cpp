/*
 * Answers questions about paths, free space, temporary files, the clock and the environment
 * through POSIX calls. Failure comes back as a value (-1, false or a text), except that creating a
 * temporary file throws. Finding the drive of a path chains the helpers: the path is made
 * absolute, resolved through its links as far as it exists, then matched against the mount table,
 * with device numbers as the fallback. No state is kept between calls.
 */
#include "platform/SystemCalls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/posix/MountTable.h"

namespace platform {

namespace {

// Compares whole path components: "/mnt/a" is a prefix of "/mnt/a" and "/mnt/a/x" but not of
// "/mnt/ab". The root is handled apart, as its own slash would make the check for a following
// slash fail.
bool IsPathPrefix(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// The canonical path of `path`, or of its nearest existing ancestor.
std::string RealPathOfExistingPart(std::string path) {
    while (true) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return "/";
        // Cutting "/new" at its only slash would leave an empty string, so the root is put in by
        // hand.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// Without a mount table: climb while the parent lies on the same device.
std::string MountPointByDevice(const std::string& realPath) {
    std::string current = realPath;
    struct stat currentStat {};
    if (::stat(current.c_str(), &currentStat) != 0) return {};
    while (current != "/") {
        const auto slash = current.find_last_of('/');
        std::string parent = slash == 0 ? "/" : current.substr(0, slash);
        struct stat parentStat {};
        // A parent on another device means that `current` is the top folder of its file system.
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != currentStat.st_dev) break;
        current = parent;
    }
    return current;
}

}  // namespace

std::uint32_t TickCount() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and then cut to 32, so the count wraps to 0 after about 49.7
    // days. Compare two ticks by unsigned subtraction, which survives one wrap.
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
    return static_cast<std::uint32_t>(ms);
}

std::int64_t FreeSpaceForCaller(const std::string& driveRoot) {
    if (driveRoot.empty()) return -1;
    struct statvfs info {};
    if (::statvfs(driveRoot.c_str(), &info) != 0) return -1;
    // f_bavail leaves out the blocks reserved for root, and it is counted in units of f_frsize,
    // not f_bsize.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

std::string DriveOf(const std::string& path) {
    if (path.empty()) return {};
    // The path need not exist yet: a file still to be created gets the mount point of its nearest
    // existing folder.
    const std::string real = RealPathOfExistingPart(ExpandFileName(path));
    std::string best;
    for (const auto& entry : posix::ReadMountTable()) {
        // The later of two equal mount points is the one on top.
        if (IsPathPrefix(entry.mountPoint, real) && entry.mountPoint.size() >= best.size()) best = entry.mountPoint;
    }
    return best.empty() ? MountPointByDevice(real) : best;
}

bool DeleteFileByName(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// An empty text means the file was deleted. A symbolic link is removed itself, not its target, and
// a folder is refused.
std::string DeleteFileGivingReason(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? std::string() : SystemErrorText(errno);
}

std::string TempFolder() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, since its meaning would change with the working folder. Either
    // choice is non-empty, which the call to back() below needs.
    std::string folder = (fromEnvironment != nullptr && fromEnvironment[0] == '/') ? fromEnvironment : "/tmp";
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base.push_back('/');
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::random_device entropy;
    unsigned number = entropy() & 0xFFFFU;
    std::string name;
    int lastError = EEXIST;
    // 65,535 names: 1 to FFFF, starting anywhere so that callers rarely collide.
    for (unsigned attempt = 0; attempt < 0xFFFFU; ++attempt, number = (number + 1) & 0xFFFFU) {
        // After FFFF the mask gives 0, which is skipped to 1, so the attempts try each number once
        // wherever they start.
        if (number == 0) number = 1;
        name = base + prefix;
        // Four hex digits, highest first: 0x0A3F gives "0A3F".
        for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(number >> shift) & 0xFU]);
        name += ".tmp";
        // O_EXCL makes checking and creating one step, so a name already taken, even by a dangling
        // link, fails with EEXIST. Mode 0600 keeps other users out.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        lastError = errno;
        // Only a taken name is worth another try; a missing folder or a full disk would fail for
        // the next number too.
        if (lastError != EEXIST) break;
    }
    throw Exception(FormatText(texts::FileCreateError, {ExpandFileName(name), SystemErrorText(lastError)}));
}

// Works on the text alone, so ".." drops the component before it even where that is a link.
// "/a//b/./../c/" becomes "/a/c/": empty and "." parts vanish, ".." removes "b", and the trailing
// slash is kept.
std::string ExpandFileName(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> cwd(PATH_MAX);
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) absolute = std::string(cwd.data()) + "/" + path;
    }
    const bool trailingSlash = absolute.size() > 1 && absolute.back() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string expanded;
    for (const auto& part : parts) expanded += "/" + part;
    if (expanded.empty()) return "/";
    if (trailingSlash) expanded.push_back('/');
    return expanded;
}

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool IsOnSystemFileSystem(const std::string& path) { return posix::IsOnPseudoFileSystem(path); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool DisplayIsNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty value counts as unset. No connection to the display is tried.
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

void UseStartingConsole() {}  // a POSIX program keeps the streams it was given

std::string SystemErrorText(int errorNumber) {
    char buffer[256];
    // The GNU form returns the text, which may or may not live in the buffer.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace platform
