#pragma once
// Measures how fast each step of a test moves its bytes, from the test's own
// events on the test's own thread, and tells it as TSpeedInterval events. Every
// event is passed on to `next` unchanged and in its order, whatever its kind.
//
// The steps measured: the fill, the read-back or the check, and the analysis's
// reads. A step runs from its StepChanged (for the analysis, from TestStarted)
// to the next StepChanged, so that the fill's closing flush counts as writing;
// or, when the test ends, to its last event of work, so that the deletion of
// the temporary files does not count.
//
// An interval closes at the first event of work (a block, a file, a line) that
// comes at least a second after it began, and the last one at the step's end.
// An interval is told once the next one closes: a last one shorter than a
// second, or one without a byte (the closing flush), joins the one before. So
// the intervals follow one another without a gap, each lasts a second or more
// unless the whole step lasted less (then its one interval is the whole step),
// and a medium that stalls gives one long interval whose speed is near zero.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/TestObserver.h"

namespace engine {

class TSpeedMeter : public TTestObserver {
public:
    // Nanoseconds of a steady clock; a test passes its own.
    using TClock = std::function<std::int64_t()>;
    static std::int64_t SteadyNanoseconds();
    static constexpr std::int64_t IntervalNanoseconds = 1'000'000'000;

    explicit TSpeedMeter(TTestObserver& next, TClock clock = SteadyNanoseconds);

    bool StopRequested() const override { return FNext.StopRequested(); }
    // Every event is passed on as it came; the steps' and the work's are measured on the way.
    void Notify(const TTestEvent& event) override;

private:
    // An event of the step's work at `now`: closes the interval once it has lasted a second.
    void Work(std::int64_t now);
    // What a step's start, its blocks and the analysis's files change, before the event goes on.
    void Track(const TTestEvent& event, std::int64_t now);
    void BeginStep(TStep step, std::int64_t now);
    // Closes the step's last interval at `at` and tells what is still held.
    void EndStep(std::int64_t at);

    TTestObserver& FNext;
    TClock FClock;
    bool FInStep = false;
    TStep FStep = TStep::ReadingFile;
    std::int64_t FPosition = 0;       // bytes of the step so far
    std::int64_t FFileDone = 0;       // the analysis: bytes of the current file so far
    std::int64_t FIntervalStart = 0;  // nanoseconds
    std::int64_t FIntervalFrom = 0;   // bytes of the step when it began
    std::int64_t FLastWork = 0;       // nanoseconds of the step's last event of work
    std::optional<TSpeedInterval> FHeld;  // closed, told once the next one closes
};

}  // namespace engine
