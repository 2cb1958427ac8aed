#include "utils/TimeLeft.h"

#include <cmath>

#include "utils/DurationText.h"

namespace {

std::string Number(std::int64_t value) { return std::to_string(value); }

std::string TwoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A rounded duration: to 5 s under a minute, to the minute under an hour, then to 5 min.
// A lower bound is rounded down, so that it stays one; an estimate to the nearest.
std::string RoundedDuration(std::int64_t ms, bool down) {
    const auto rounded = [down](double value) { return static_cast<std::int64_t>(down ? std::floor(value) : std::round(value)); };
    if (ms < 0) ms = 0;
    std::int64_t seconds = rounded(static_cast<double>(ms) / 5000.0) * 5;
    if (seconds < 60) return Number(seconds < 5 ? 5 : seconds) + " s";
    const std::int64_t minutes = rounded(static_cast<double>(ms) / 60000.0);
    if (minutes < 60) return Number(minutes) + " min";
    const std::int64_t fives = rounded(static_cast<double>(ms) / 300000.0) * 5;
    return Number(fives / 60) + " h " + TwoDigits(fives % 60) + " min";
}

}  // namespace

TTimeLeft EstimateTimeLeft(std::int64_t done, std::int64_t left, std::int64_t elapsedMs, bool totalFinal) {
    if (done <= 0 || elapsedMs <= 0 || left < 0) return {};
    const double ms = static_cast<double>(elapsedMs) * static_cast<double>(left) / static_cast<double>(done);
    return {totalFinal ? TLeftKind::About : TLeftKind::AtLeast, static_cast<std::int64_t>(std::llround(ms))};
}

std::string FormatTimeLeft(TTimeLeft left) {
    switch (left.kind) {
        case TLeftKind::Unknown: return {};
        case TLeftKind::About: return "environ " + RoundedDuration(left.ms, false);
        case TLeftKind::AtLeast:
            // A bound of a few seconds says nothing while the count is still going.
            return left.ms < 5000 ? std::string() : "au moins " + RoundedDuration(left.ms, true);
    }
    return {};
}

std::string FormatElapsedAndLeft(std::int64_t elapsedMs, TTimeLeft left) {
    std::string text = "Écoulé : " + FormatDuration(elapsedMs);
    const std::string leftText = FormatTimeLeft(left);
    if (!leftText.empty()) text += " — Reste : " + leftText;
    return text;
}

std::string FormatRunDuration(std::int64_t ms) { return "Durée : " + FormatDuration(ms); }

void TRecentRate::Start(std::int64_t ms, std::int64_t done) {
    FSamples.assign(1, {ms, done});
    FLast = {ms, done};
}

void TRecentRate::Add(std::int64_t ms, std::int64_t done) {
    if (FSamples.empty()) FSamples.push_back({ms, done});
    FLast = {ms, done};
    if (ms - FSamples.back().ms >= SampleMs) FSamples.push_back(FLast);
    // Keep one sample at least WindowMs old, so the stretch spans the whole window.
    while (FSamples.size() >= 2 && ms - FSamples[1].ms >= WindowMs) FSamples.pop_front();
}

TTimeLeft TRecentRate::TimeLeft(std::int64_t left) const {
    if (FSamples.empty()) return {};
    const Sample& from = FSamples.front();
    const std::int64_t span = FLast.ms - from.ms;
    if (span < MinimumSpanMs) return {};
    return EstimateTimeLeft(FLast.done - from.done, left, span);
}
