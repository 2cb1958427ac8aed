#pragma once
// What a test puts on a block image before a device tool runs over it, and a
// hash of what it holds after: a tool that changed one byte shows.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Bytes that differ from sector to sector over [0, size) of the image or device, written
// through the daemon (writes succeed in unreadable ranges). `seed` varies it.
// Returns false, with errno set, when it could not be written.
bool FillImage(const std::string& image, std::int64_t size, unsigned seed = 0);

// A hash of the sectors of [0, size) that read, and of where the others are.
std::size_t ImageHash(const std::string& image, std::int64_t size);

}  // namespace testsupport
