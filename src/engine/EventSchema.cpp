/*
 * Packs a round's offsets by scanning gaps from the front up to the first uneven one.
 */
#include "engine/EventSchema.h"

namespace engine::events {

TPlacePlan PlanOfPlaces(const std::vector<std::int64_t>& places) {
    TPlacePlan plan;
    if (places.empty()) return plan;
    plan.gridStart = places[0];
    std::size_t count = 1;
    // Places 0, 10, 20, 35 give step 10, count 3, offset 35.
    if (places.size() > 1 && places[1] > places[0]) {
        plan.gridStep = places[1] - places[0];
        while (count < places.size() && places[count] - places[count - 1] == plan.gridStep) ++count;
    }
    plan.gridCount = static_cast<std::int64_t>(count);
    plan.offsets.assign(places.begin() + static_cast<std::ptrdiff_t>(count), places.end());
    return plan;
}

}  // namespace engine::events
