#pragma once
// The French names of the ATA attributes that matter, and the figures shown
// first (ATA or NVMe) with their raw values.
#include <string>
#include <vector>

#include "engine/health/HealthData.h"

namespace engine::health {

namespace attribute {
inline constexpr int Reallocated = 5;
inline constexpr int PowerOnHours = 9;
inline constexpr int PowerCycles = 12;
inline constexpr int Temperature = 194;
inline constexpr int ReallocationEvents = 196;
inline constexpr int Pending = 197;
inline constexpr int Uncorrectable = 198;
inline constexpr int CrcErrors = 199;
}  // namespace attribute

// The French name of the attribute, or smartctl's name for one without.
std::string AttributeLabel(const TAtaAttribute& attribute);

struct THealthFigure {
    std::string label;  // French
    std::string value;  // its raw value as text, unit included
};

// The figures that matter, those the device gave, in a fixed order.
std::vector<THealthFigure> KeyFigures(const THealthData& data);

}  // namespace engine::health
