#pragma once
// What kind of medium holds a path, as far as the system tells.
#include <string>

namespace platform {

// True when the path lies on a rotating disk (a seek between two places costs
// milliseconds). False for solid-state drives, memory, network and FUSE file
// systems, and whenever the system does not say.
bool IsOnRotatingDisk(const std::string& path);

}  // namespace platform
