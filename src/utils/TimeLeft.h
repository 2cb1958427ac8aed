#pragma once
// How long a test has run and how long it may still take, as a French reader
// reads it: "Écoulé : 1 h 02 min — Reste : environ 25 min". Pure: the caller
// gives the times, in milliseconds.
#include <cstdint>
#include <deque>
#include <string>

enum class TLeftKind {
    Unknown,  // nothing to go on yet
    About,    // the total is known: an estimate
    AtLeast,  // the total may still grow: a lower bound
};

struct TTimeLeft {
    TLeftKind kind = TLeftKind::Unknown;
    std::int64_t ms = 0;
};

// The time `left` more units take at the rate at which `done` units took
// `elapsedMs`. `totalFinal` false: more units may come, so it is a lower bound.
TTimeLeft EstimateTimeLeft(std::int64_t done, std::int64_t left, std::int64_t elapsedMs, bool totalFinal = true);

// "environ 25 min", "au moins 3 min"; empty when unknown. An estimate is rounded
// to what it can tell: 5 s under a minute, the minute under an hour, then 5 min.
std::string FormatTimeLeft(TTimeLeft left);

// "Écoulé : 5 min 03 s — Reste : environ 25 min", or "Écoulé : 42 s" when unknown.
std::string FormatElapsedAndLeft(std::int64_t elapsedMs, TTimeLeft left);

// "Durée : 1 h 02 min": the whole of a finished run.
std::string FormatRunDuration(std::int64_t ms);

// The rate of the last stretch of a step (about half a minute), so that the
// estimate follows a drive that slows down, or speeds up once a cache is full,
// instead of the average since the start.
class TRecentRate {
public:
    // The step starts: `done` units at `ms` (a time on any clock of the caller).
    void Start(std::int64_t ms, std::int64_t done);
    // `done` units at `ms`, the time not going back.
    void Add(std::int64_t ms, std::int64_t done);
    // The time `left` more units take at the recent rate; unknown until the
    // stretch measured spans a little time and some units.
    TTimeLeft TimeLeft(std::int64_t left) const;

    static constexpr std::int64_t SampleMs = 1000;  // one kept sample a second at most
    static constexpr std::int64_t WindowMs = 30000;
    static constexpr std::int64_t MinimumSpanMs = 2000;

private:
    struct Sample {
        std::int64_t ms;
        std::int64_t done;
    };
    std::deque<Sample> FSamples;  // oldest first; the front is at most WindowMs old but for one
    Sample FLast{0, 0};
};
