#pragma once
// The speed classes of memory cards, from the slowest sustained write speed a
// test measured: SD speed class 2, 4, 6, 10; UHS U1, U3; video V6 to V90. A
// class promises a sustained write of at least its figure in MB/s, 1 MB being
// 10^6 bytes. Pure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TSpeedClass {
    std::string_view family;  // classes of one family include each other: only the highest met is named
    std::string_view name;    // "10" (shown "classe 10"), "U1", "V30"
    std::int64_t megabytesPerSecond;
};

inline constexpr TSpeedClass SpeedClasses[] = {
    {"SD", "2", 2},  {"SD", "4", 4},   {"SD", "6", 6},    {"SD", "10", 10},  {"UHS", "U1", 10}, {"UHS", "U3", 30},
    {"V", "V6", 6},  {"V", "V10", 10}, {"V", "V30", 30},  {"V", "V60", 60},  {"V", "V90", 90},
};

// The highest class of each family that `bytesPerSecond` meets, as shown: {"classe 10", "U1", "V10"}.
std::vector<std::string> SpeedClassesMet(std::int64_t bytesPerSecond);

// "classe 10, U1, V10", or "aucune classe".
std::string SpeedClassesText(std::int64_t bytesPerSecond);

// "Écriture soutenue minimale : 12.40 Mo/s — classe 10, U1, V10".
std::string SustainedWriteText(std::int64_t bytesPerSecond);

}  // namespace engine
