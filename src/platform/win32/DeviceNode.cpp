#include "platform/DeviceNode.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform {

bool IsPlainDeviceNode(const std::string& path) {
    static constexpr std::string_view Prefix = "\\\\.\\PhysicalDrive";
    if (path.size() <= Prefix.size() || path.size() > Prefix.size() + 3 || path.compare(0, Prefix.size(), Prefix) != 0)
        return false;
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(Prefix.size()), path.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace platform
