#pragma once
// The verdict on a device's health from what smartctl told (HealthData.h):
// one pure function, its rules written down in docs/health.md.
//  - mauvais: the overall assessment failed; an attribute is at or below its
//    threshold now; an NVMe critical warning; the spare under its threshold;
//    a wear of 100 % or more; the newest self-test that ended failed.
//  - attention: reallocated, pending or uncorrectable sectors, reallocation
//    events; an attribute that was at or below its threshold in the past; NVMe
//    media errors; a wear of 90 % or more.
//  - bon: health data and none of these.
//  - no health data: neither an overall assessment, nor attributes, nor an
//    NVMe log; never "bon".
// Temperature, CRC errors (a cable, not the disk) and hours of use are shown, never judged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/health/HealthData.h"

namespace engine::health {

enum class THealthVerdict { Good, Caution, Bad, NoData };

struct THealthJudgement {
    THealthVerdict verdict = THealthVerdict::NoData;
    std::vector<std::string> reasons;  // French, the worst first; empty for "bon"
};

THealthJudgement JudgeHealth(const THealthData& data);

// "bon", "attention", "mauvais", "aucune donnée de santé".
std::string_view VerdictWord(THealthVerdict verdict);

// The wear of a solid-state drive in percent of its rated endurance (NVMe's
// percentage used, or an ATA SSD's wear attribute); nothing when unknown.
std::optional<int> WearPercent(const THealthData& data);

}  // namespace engine::health
