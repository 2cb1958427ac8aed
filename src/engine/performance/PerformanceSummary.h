#pragma once
// The benchmark's lines as the command line prints them and the window's
// report keeps them: one a cell, and the summary. Pure.
#include <cstdint>
#include <string>

#include "engine/TestEvents.h"

namespace engine {

// "SEQ1M Q8 lecture : 512.30 Mo/s, 489 IOPS, latence moyenne 16.4 ms, 99 % sous 20.1 ms",
// "... : écarté (données relues fausses)", "... : non mesuré".
std::string CellLine(const TPerformanceCell& cell);

// "Mesure des performances : réussi — 8 mesures sur 8 en 3 min 24 s".
std::string PerformanceSummaryLine(TOutcome outcome, int cellsMeasured, int cellsPlanned, std::int64_t milliseconds);

}  // namespace engine
