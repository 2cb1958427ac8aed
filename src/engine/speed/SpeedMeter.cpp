/*
 * Stands between a test and its observer, forwarding each event and adding speed intervals
 * computed from the bytes done and the clock. Notify first lets Track update the step and
 * position, then forwards the event, then lets Work close an interval that has lasted long enough.
 * The latest closed interval is held back until another closes or the step ends, so that a short
 * tail can be merged into it. The state is not locked.
 */
#include "engine/speed/SpeedMeter.h"

#include <algorithm>
#include <chrono>
#include <variant>
#include <utility>

namespace engine {

std::int64_t TSpeedMeter::SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TSpeedMeter::TSpeedMeter(TTestObserver& next, TClock clock) : FNext(next), FClock(std::move(clock)) {}

void TSpeedMeter::BeginStep(TStep step, std::int64_t now) {
    FInStep = true;
    FStep = step;
    FPosition = FFileDone = FIntervalFrom = 0;
    FIntervalStart = FLastWork = now;
    FHeld.reset();
}

void TSpeedMeter::Work(std::int64_t now) {
    if (!FInStep) return;
    FLastWork = now;
    if (now - FIntervalStart < IntervalNanoseconds) return;
    // The real elapsed time is recorded, not the nominal length, since an interval closes at the
    // first work event past it.
    const TSpeedInterval closed{FStep, FIntervalFrom, FPosition, now - FIntervalStart};
    if (FHeld) FNext.Notify(*FHeld);
    FHeld = closed;
    FIntervalStart = now;
    FIntervalFrom = FPosition;
}

void TSpeedMeter::EndStep(std::int64_t at) {
    if (!FInStep) return;
    FInStep = false;
    const TSpeedInterval last{FStep, FIntervalFrom, FPosition, std::max<std::int64_t>(0, at - FIntervalStart)};
    const bool hasBytes = last.to > last.from;
    if (FHeld) {
        // A short tail, or one without bytes, is folded into the held interval by adding both its
        // bytes and its time, so the speed stays total bytes over total time.
        if (last.nanoseconds < IntervalNanoseconds || !hasBytes) {
            FHeld->to = last.to;
            FHeld->nanoseconds += last.nanoseconds;
            FNext.Notify(*FHeld);
        } else {
            FNext.Notify(*FHeld);
            FNext.Notify(last);
        }
    } else if (hasBytes || last.nanoseconds >= IntervalNanoseconds) {
        // A step stopped before its first byte, at once, has no speed; one that stalled has.
        FNext.Notify(last);
    }
    FHeld.reset();
}

namespace {

// The events of a step's work: a block, a file, a line. An interval closes only at one of them.
bool IsWork(const TTestEvent& event) {
    return std::holds_alternative<TBlockDone>(event) || std::holds_alternative<TFileStarted>(event) ||
           std::holds_alternative<TFileSized>(event) || std::holds_alternative<TFileDone>(event) ||
           std::holds_alternative<TTempFileNamed>(event) || std::holds_alternative<TFillStarted>(event) ||
           std::holds_alternative<TReadBackStarted>(event) || std::holds_alternative<TErrorLine>(event) ||
           std::holds_alternative<TNoticeLine>(event);
}

}  // namespace

void TSpeedMeter::Track(const TTestEvent& event, std::int64_t now) {
    if (const auto* started = std::get_if<TTestStarted>(&event)) {
        // The previous step ends at its last work, so idle time before this test does not lower
        // its speed.
        EndStep(FLastWork);
        if (started->test == TTestId::FileAnalysis) BeginStep(TStep::ReadingFile, now);
    } else if (const auto* changed = std::get_if<TStepChanged>(&event)) {
        EndStep(now);
        if (changed->step != TStep::InitialisingBuffer && changed->step != TStep::ReadingFile)
            BeginStep(changed->step, now);
    } else if (const auto* block = std::get_if<TBlockDone>(&event)) {
        if (FInStep && block->step == FStep) {
            // The count restarts with each file while the position must keep growing: after 4 then
            // 8 MiB in one file, a next file's first 4 MiB brings the position to 12.
            if (block->step == TStep::ReadingFile) {
                // Block by block across the files, a failed one's blocks included.
                FPosition += block->done - FFileDone;
                FFileDone = block->done;
            } else {
                FPosition = block->done;
            }
        }
    } else if (std::holds_alternative<TFileStarted>(event)) {
        FFileDone = 0;
    } else if (std::holds_alternative<TTestEnded>(event)) {
        // Notify reads no clock for this event and passes 0 as the time, so the last work's time
        // is the one to use.
        EndStep(FLastWork);
    }
}

void TSpeedMeter::Notify(const TTestEvent& event) {
    // The clock is read only where a step begins or works.
    const bool timed =
        IsWork(event) || std::holds_alternative<TTestStarted>(event) || std::holds_alternative<TStepChanged>(event);
    const std::int64_t now = timed ? FClock() : 0;
    Track(event, now);
    FNext.Notify(event);
    // Comes after forwarding, so the observer sees the block before the interval it closes.
    if (IsWork(event)) Work(now);
}

}  // namespace engine
