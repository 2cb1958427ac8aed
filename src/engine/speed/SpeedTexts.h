#pragma once
// The texts of the measured speeds: the report's lines, the figures under the
// graph, the command line's summary. UTF-8, with "%s" placeholders filled by
// platform::FormatText; a speed is shown as the program shows every rate
// ("12.40 Mo/s": FormatByteSize, 1 Mo = 1,048,576 octets).
#include <string_view>

namespace texts {

inline constexpr std::string_view SpeedFigures = "min %s/s, moyenne %s/s, max %s/s";
inline constexpr std::string_view WriteSpeed = "Vitesse d'écriture : %s";
inline constexpr std::string_view ReadSpeed = "Vitesse de lecture : %s";
inline constexpr std::string_view SustainedWrite = "Écriture soutenue minimale : %s/s — %s";
inline constexpr std::string_view NoSpeedClass = "aucune classe";
inline constexpr std::string_view SdSpeedClass = "classe %s";
// Added to the free-space test's summary line once its fill has been measured.
inline constexpr std::string_view SlowestWriteSummary = "%s ; écriture la plus lente : %s/s";

}  // namespace texts
