/*
 * Turns a sustained write speed in bytes per second into the card classes it reaches, by filtering
 * a fixed table, joining the names found or falling back to a set phrase, and placing the result
 * after the formatted speed.
 */
#include "engine/speed/SpeedClasses.h"

#include "engine/speed/SpeedTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/FileTools.h"

namespace engine {

std::vector<std::string> SpeedClassesMet(std::int64_t bytesPerSecond) {
    std::vector<std::string> met;
    std::string_view family;
    for (const TSpeedClass& speedClass : SpeedClasses) {
        if (bytesPerSecond < speedClass.megabytesPerSecond * 1'000'000) continue;
        // The table goes up within each family: a later class of the same family replaces the one before.
        const std::string name = speedClass.family == "SD"
                                     ? platform::FormatText(texts::SdSpeedClass, {speedClass.name})
                                     : std::string(speedClass.name);
        // Relies on the table keeping each family's rows together. At 12,400,000 bytes/s, SD 2, 4,
        // 6 and 10 replace one another, U1 is added, U3 is skipped, and V10 replaces V6, leaving
        // three names.
        if (!met.empty() && family == speedClass.family)
            met.back() = name;
        else
            met.push_back(name);
        family = speedClass.family;
    }
    return met;
}

std::string SpeedClassesText(std::int64_t bytesPerSecond) {
    const std::vector<std::string> met = SpeedClassesMet(bytesPerSecond);
    if (met.empty()) return std::string(texts::NoSpeedClass);
    std::string text;
    for (const std::string& name : met) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string SustainedWriteText(std::int64_t bytesPerSecond) {
    return platform::FormatText(texts::SustainedWrite, {FormatByteSize(bytesPerSecond), SpeedClassesText(bytesPerSecond)});
}

}  // namespace engine
