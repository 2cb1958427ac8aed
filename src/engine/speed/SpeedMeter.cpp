#include "engine/speed/SpeedMeter.h"

#include <algorithm>
#include <chrono>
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
    const TSpeedInterval closed{FStep, FIntervalFrom, FPosition, now - FIntervalStart};
    if (FHeld) FNext.SpeedInterval(*FHeld);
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
        if (last.nanoseconds < IntervalNanoseconds || !hasBytes) {
            FHeld->to = last.to;
            FHeld->nanoseconds += last.nanoseconds;
            FNext.SpeedInterval(*FHeld);
        } else {
            FNext.SpeedInterval(*FHeld);
            FNext.SpeedInterval(last);
        }
    } else if (hasBytes || last.nanoseconds >= IntervalNanoseconds) {
        // A step stopped before its first byte, at once, has no speed; one that stalled has.
        FNext.SpeedInterval(last);
    }
    FHeld.reset();
}

void TSpeedMeter::TestStarted(TTestId test, const std::string& folderOrDrive) {
    const std::int64_t now = FClock();
    EndStep(FLastWork);
    FNext.TestStarted(test, folderOrDrive);
    if (test == TTestId::FileAnalysis) BeginStep(TStep::ReadingFile, now);
}

void TSpeedMeter::StepChanged(TStep step) {
    const std::int64_t now = FClock();
    EndStep(now);
    if (step != TStep::InitialisingBuffer && step != TStep::ReadingFile) BeginStep(step, now);
    FNext.StepChanged(step);
}

void TSpeedMeter::BlockDone(const TBlockDone& block) {
    const std::int64_t now = FClock();
    if (FInStep && block.step == FStep) {
        if (block.step == TStep::ReadingFile) {
            // Block by block across the files, a failed one's blocks included.
            FPosition += block.done - FFileDone;
            FFileDone = block.done;
        } else {
            FPosition = block.done;
        }
    }
    FNext.BlockDone(block);
    Work(now);
}

void TSpeedMeter::FileStarted(const std::string& folder, const std::string& path) {
    const std::int64_t now = FClock();
    FFileDone = 0;
    FNext.FileStarted(folder, path);
    Work(now);
}

void TSpeedMeter::FileSized(std::int64_t size) {
    const std::int64_t now = FClock();
    FNext.FileSized(size);
    Work(now);
}

void TSpeedMeter::FileDone(const TFileDone& file) {
    const std::int64_t now = FClock();
    FNext.FileDone(file);
    Work(now);
}

void TSpeedMeter::TempFileNamed(const std::string& fileName) {
    const std::int64_t now = FClock();
    FNext.TempFileNamed(fileName);
    Work(now);
}

void TSpeedMeter::FillStarted(std::int64_t startingFree) {
    const std::int64_t now = FClock();
    FNext.FillStarted(startingFree);
    Work(now);
}

void TSpeedMeter::ReadBackStarted(std::int64_t size) {
    const std::int64_t now = FClock();
    FNext.ReadBackStarted(size);
    Work(now);
}

void TSpeedMeter::ErrorLine(std::string_view context, std::string_view message) {
    const std::int64_t now = FClock();
    FNext.ErrorLine(context, message);
    Work(now);
}

void TSpeedMeter::NoticeLine(std::string_view context, std::string_view message) {
    const std::int64_t now = FClock();
    FNext.NoticeLine(context, message);
    Work(now);
}

void TSpeedMeter::TestEnded(TTestId test, TOutcome outcome) {
    EndStep(FLastWork);
    FNext.TestEnded(test, outcome);
}

}  // namespace engine
