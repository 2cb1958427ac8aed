/*
 * Tells from a path whether it names a whole disk, judged by its text alone, or an existing file
 * that isn't a folder, asked of the file system.
 */
#include "platform/DeviceNode.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <windows.h>

namespace platform {

bool IsPlainDeviceNode(const std::string& path) {
    static constexpr std::string_view Prefix = "\\\\.\\PhysicalDrive";
    // One to three digits must follow the prefix: "\\.\PhysicalDrive12" passes,
    // "\\.\PhysicalDrive" and "\\.\PhysicalDrive1000" don't.
    if (path.size() <= Prefix.size() || path.size() > Prefix.size() + 3 || path.compare(0, Prefix.size(), Prefix) != 0)
        return false;
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(Prefix.size()), path.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsPlainFile(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0) return false;  // a device's namespace
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
