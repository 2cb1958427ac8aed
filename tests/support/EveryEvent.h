#pragma once
// One event of each kind a test can tell, in the order of engine::TTestEvent,
// and what a decorator passed on: whatever stands between a test and its
// observer must let every kind through, in order, even those it knows nothing of.
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "engine/TestObserver.h"

namespace testsupport {

template <std::size_t... Kinds>
std::vector<engine::TTestEvent> OneOfEach(std::index_sequence<Kinds...>) {
    return {engine::TTestEvent(std::in_place_index<Kinds>)...};
}

inline std::vector<engine::TTestEvent> OneEventOfEachKind() {
    return OneOfEach(std::make_index_sequence<std::variant_size_v<engine::TTestEvent>>());
}

// The kinds an observer received, by their place in TTestEvent.
class TKindsSeen : public engine::TTestObserver {
public:
    void Notify(const engine::TTestEvent& event) override { kinds.push_back(event.index()); }
    std::vector<std::size_t> kinds;
};

// True when every kind reached the observer once, in order; a decorator may add
// events of its own between them (the speed meter's intervals).
inline bool EveryKindInOrder(const std::vector<std::size_t>& kinds) {
    std::size_t next = 0;
    for (const std::size_t kind : kinds)
        if (next < std::variant_size_v<engine::TTestEvent> && kind == next) ++next;
    return next == std::variant_size_v<engine::TTestEvent>;
}

}  // namespace testsupport
