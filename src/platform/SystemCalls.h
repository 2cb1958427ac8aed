#pragma once
// Plain system queries and file-name operations of the platform layer.
#include <cstdint>
#include <string>

namespace platform {

// Milliseconds of a monotonic clock, truncated to 32 bits (wraps).
std::uint32_t TickCount();

// Bytes available to the caller on the file system that holds `driveRoot`, or -1.
std::int64_t FreeSpaceForCaller(const std::string& driveRoot);

// The root of the drive that holds `path`: the mount point of its file system
// on POSIX ("/mnt/usb"), "X:\" on Windows. Empty when no drive can be found.
std::string DriveOf(const std::string& path);

// Deletes the file by name (never through a link: a link is removed itself).
bool DeleteFileByName(const std::string& path);
// The same; empty when the file is gone, else the system's text for why it is not.
std::string DeleteFileGivingReason(const std::string& path);

// The folder for temporary files, ending in a separator.
std::string TempFolder();

// Creates, exclusively and empty, a file named prefix + 4 hex digits + ".tmp"
// in `folder`, never through a planted link, and returns its full path.
// Raises platform::Exception with the create text for the last name tried.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

// The full path of `path` without "." and ".." parts, as error texts show it.
std::string ExpandFileName(const std::string& path);

// True when `path` names an existing folder (through links).
bool IsFolder(const std::string& path);
// True when `path` names anything that exists (through links).
bool PathExists(const std::string& path);

// True when `path` lies on a file system the kernel makes up (proc, sysfs,
// devtmpfs, devpts, cgroup, debugfs, ...): no disk is behind it, and writing
// there fills memory or fails. Always false on Windows, which has none.
bool IsOnSystemFileSystem(const std::string& path);

// True when the program's standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// True when a window can hope to find a display: on POSIX, DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM is set and not empty. Always true on
// Windows, whose desktop is always there.
bool DisplayIsNamed();

// Windows: a window program gets no console, so its output would go nowhere.
// When it was started from a console, its standard output and error go to that
// console, except those the caller redirected (to a file, a pipe). Elsewhere,
// and on POSIX, the streams are left as they are.
void UseStartingConsole();

// The system's text for an error number, in the user's language.
std::string SystemErrorText(int errorNumber);

}  // namespace platform
