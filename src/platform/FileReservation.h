#pragma once
// The room of a file the test is about to write, taken on the drive before the
// first write: the blocks are the file's from the start, so that no figure
// measures the file system finding room as it goes.
#include <cstdint>
#include <string>

namespace platform {

// Gives the existing, empty file `path` the size `bytes`, its room reserved
// where the file system can (POSIX posix_fallocate; Windows, the end of file
// set). Raises DriveFullError when the drive has not the room, else Exception,
// both with the user's text.
void ReserveFileSpace(const std::string& path, std::int64_t bytes);

}  // namespace platform
