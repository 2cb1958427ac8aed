#pragma once
// What kind of host the program is built for: the one place that tells.

namespace platform {

#ifdef _WIN32
inline constexpr bool HostUsesDriveLetters = true;
inline constexpr char HostPathSeparator = '\\';
#else
inline constexpr bool HostUsesDriveLetters = false;
inline constexpr char HostPathSeparator = '/';
#endif

}  // namespace platform
