#pragma once
// smartctl --json read into THealthData, from smartmontools' documented fields
// (ATA and NVMe); unknown fields are ignored, a missing one stays unknown.
#include <string>
#include <string_view>

#include "engine/health/HealthData.h"

namespace engine::health {

struct TParsedHealth {
    bool valid = false;  // the text was one JSON object from smartctl
    std::string error;   // French, why it was not
    THealthData data;
};

TParsedHealth ParseSmartctlJson(std::string_view text);

}  // namespace engine::health
