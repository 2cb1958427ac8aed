#pragma once
// What a health check read and what a self-test did: plain values, carried by
// the check's events (engine/TestEvents.h).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/health/HealthData.h"
#include "engine/health/HealthVerdict.h"

namespace engine::health {

enum class THealthState {
    Read,     // health data read
    NoData,   // the device answered, without health data
    Refused,  // no permission to ask the device
    NotFound, // no such device
    Missing,  // no smartctl
    Failed,   // smartctl did not answer, or not in JSON
};

struct THealthReading {
    THealthState state = THealthState::Failed;
    std::string problem;     // French, for every state but Read
    THealthData data;        // what the last call read
    THealthJudgement judgement;
    std::string deviceType;  // the -d type that found the data; empty for smartctl's own choice
    std::int64_t smartctlMs = 0;  // the time spent in smartctl, every call added
    int calls = 0;
};

// A self-test.
enum class TSelfTestKind { Short, Extended };

struct TSelfTestProgress {
    TSelfTestKind kind = TSelfTestKind::Short;
    std::optional<int> donePercent;
    std::optional<std::int64_t> secondsLeft;
    std::string text;  // the device's status, as smartctl says it
};

enum class TSelfTestResult { Passed, Failed, Aborted, Stopped, NotStarted, Lost };

struct TSelfTestOutcome {
    TSelfTestResult result = TSelfTestResult::NotStarted;
    std::string text;  // the log's status, or why it did not run (French)
};

}  // namespace engine::health
