#pragma once
// A test's result in words, for the summaries of a run (command line, report).
#include <string_view>

#include "engine/EngineTexts.h"
#include "engine/TestObserver.h"

namespace engine {

inline std::string_view OutcomeText(TOutcome outcome) {
    switch (outcome) {
        case TOutcome::Passed: return texts::OutcomePassed;
        case TOutcome::Failed: return texts::OutcomeFailed;
        case TOutcome::Stopped: return texts::OutcomeStopped;
        case TOutcome::NotStarted: return texts::OutcomeNotStarted;
    }
    return {};
}

}  // namespace engine
