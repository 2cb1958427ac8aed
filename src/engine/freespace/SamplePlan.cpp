/*
 * Decides when the fill pauses to sample its own data and which pieces it then reads. The caller
 * asks PassDue, reads the offsets from NextPass, and reports to PassDone, whose totals drive the
 * next decision.
 */
#include "engine/freespace/SamplePlan.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The golden ratio's fractional part: its multiples, taken modulo 1, fall
// between the earlier ones and cover [0, 1) ever more evenly.
constexpr double Spreading = 0.6180339887498949;

// Rounds down to a piece boundary; `end` must be at least PieceSize, or the clamp's bounds cross.
std::int64_t PieceAt(double fraction, std::int64_t end) {
    const auto offset = static_cast<std::int64_t>(fraction * static_cast<double>(end));
    return std::clamp<std::int64_t>(offset / TSamplePlan::PieceSize * TSamplePlan::PieceSize, 0,
                                    end - TSamplePlan::PieceSize);
}

}  // namespace

bool TSamplePlan::PassDue(std::int64_t written, double fillSeconds) const {
    if (!IntervalReached(written)) return false;
    const std::int64_t since = written - FLastPassAt;
    // After a pass at 80 MiB, growth alone makes the next due at 90 MiB, since 10 * 8 reaches 80.
    return FSamplingSeconds <= Budget * fillSeconds + AllowanceSeconds || since * GrowthShare >= FLastPassAt;
}

std::vector<std::int64_t> TSamplePlan::NextPass(std::int64_t onMedium) {
    std::vector<std::int64_t> pieces;
    const std::int64_t end = onMedium / PieceSize * PieceSize;
    if (end < PieceSize) return pieces;
    const auto add = [&pieces](std::int64_t offset) {
        if (std::find(pieces.begin(), pieces.end(), offset) == pieces.end()) pieces.push_back(offset);
    };
    add(0);
    add(end - PieceSize);
    // FSpreadIndex carries on between passes, so each pass probes new fractions.
    for (int i = 0; i < 2; ++i) {
        double whole = 0;
        add(PieceAt(std::modf(static_cast<double>(++FSpreadIndex) * Spreading, &whole), end));
    }
    return pieces;
}

void TSamplePlan::PassDone(std::int64_t written, double seconds) {
    FLastPassAt = written;
    FSamplingSeconds += seconds;
}

}  // namespace engine
