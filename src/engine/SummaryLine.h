#pragma once
// A test's summary line, as the command line prints it at the test's end and
// the window's result icon tells it: "Analyse des fichiers : échec — 3
// fichier(s), 683.60 Ko lus en 0.4 s (1.67 Mo/s)"; the free-space test's ends
// with its slowest write once measured. Pure.
#include <cstdint>
#include <string>

#include "engine/TestObserver.h"

namespace engine {

struct TTestFigures {
    std::int32_t files = 0;          // analysis: files tried
    std::int64_t bytesRead = 0;      // analysis: files read to their end; free space: read back
    std::int64_t bytesWritten = 0;   // free space: the fill
    std::int64_t milliseconds = 0;
    std::int64_t slowestWrite = -1;  // free space: the fill's slowest interval, bytes per second; -1 not measured
};

std::string SummaryLine(TTestId test, TOutcome outcome, const TTestFigures& figures);

// The surface scan's: "Test de surface : échec — 1.00 Go lus en 12 s (85.30 Mo/s),
// 4.00 Ko illisibles, 0 octet(s) non lus"; the rate is that of the bytes read.
struct TSurfaceFigures {
    std::int64_t bytesRead = 0;
    std::int64_t unreadable = 0;
    std::int64_t notRead = 0;
    std::int64_t milliseconds = 0;
};
std::string SurfaceSummaryLine(TOutcome outcome, const TSurfaceFigures& figures);

}  // namespace engine
