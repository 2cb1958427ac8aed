#pragma once
// The whole devices as Linux shows them, read from a sysfs tree and the text
// of a mountinfo file, both given: /sys and /proc/self/mountinfo for the real
// list, a made-up tree in a test. Pure apart from reading that tree.
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceList.h"

namespace platform {

// `sysRoot`: the folder that holds block/ (and the devices its links point to);
// `mountInfo`: the mountinfo text; `devFolder`: what the device names go under ("/dev").
std::vector<TDeviceInfo> ReadWholeDevices(const std::string& sysRoot, std::string_view mountInfo,
                                          const std::string& devFolder = "/dev");

}  // namespace platform
