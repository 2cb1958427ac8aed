#pragma once
// Who else uses a device or an image file, as /proc tells it: the processes
// with a descriptor open onto it for writing, and the swap areas on it. Read
// from a given proc tree (/proc for the real machine, a made-up one in a test);
// what the tree points to is looked at by its status, never opened.
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/DeviceStanding.h"

namespace platform::posix {

// What is looked for: a block device and its partitions by their numbers, or an
// image file by its file system's device and its inode, whatever path names it.
struct WatchedObject {
    std::vector<dev_t> devices;
    bool imageFile = false;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;

    bool Matches(mode_t mode, dev_t device, dev_t rdev, ino_t inode) const;
};

// The processes of `procRoot` other than `self` with a descriptor open for writing
// onto `watched`, by process number. A process whose descriptors this process
// may not look at (another user's, without root) is not seen.
std::vector<TDeviceHolder> ProcessesWriting(const std::string& procRoot, const WatchedObject& watched, pid_t self);

// The swap areas of a /proc/swaps text that are `watched` ("/dev/sdb2", "/swapfile"), in its order.
std::vector<std::string> SwapAreasOn(std::string_view swaps, const WatchedObject& watched);
// The text of /proc/swaps; empty when it cannot be read.
std::string SwapsText();

}  // namespace platform::posix
