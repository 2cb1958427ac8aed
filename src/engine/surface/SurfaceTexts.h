#pragma once
// The surface scan's texts: its error lines and its summary. UTF-8, "%s"
// placeholders filled by platform::FormatText.
#include <string_view>

namespace texts {

inline constexpr std::string_view SurfaceName = "Test de surface";
inline constexpr std::string_view DeviceReadContext = "Lecture du périphérique %s";
inline constexpr std::string_view UnreadableRun = "secteurs illisibles de l'octet %s à l'octet %s (%s)";
// The device stopped answering: a sector read earlier in the scan fails too.
inline constexpr std::string_view DeviceGone =
    "le périphérique ne répond plus (l'octet %s, lu plus tôt, ne se lit plus) : le test s'arrête là. %s";
inline constexpr std::string_view DeviceGoneNow = "le périphérique ne répond plus : le test s'arrête là. %s";
inline constexpr std::string_view SurfaceSummary =
    "%s : %s — %s lus en %s (%s/s), %s illisibles, %s non lus";

}  // namespace texts
