#pragma once
// Small Windows file helpers for the tests: attributes, and the error texts
// the platform layer builds from the system's own.
#include <string>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace testsupport {

inline std::string OpenErrorText(const std::string& fileName, DWORD error) {
    return platform::FormatText(platform::texts::FileOpenError,
                                {platform::ExpandFileName(fileName), platform::SystemErrorText(static_cast<int>(error))});
}

inline std::string CreateErrorText(const std::string& fileName, DWORD error) {
    return platform::FormatText(platform::texts::FileCreateError,
                                {platform::ExpandFileName(fileName), platform::SystemErrorText(static_cast<int>(error))});
}

inline bool AddAttributes(const std::string& path, DWORD attributes) {
    const DWORD now = ::GetFileAttributesA(path.c_str());
    return now != INVALID_FILE_ATTRIBUTES && ::SetFileAttributesA(path.c_str(), now | attributes);
}

}  // namespace testsupport
