#pragma once
// The report of a surface scan as the user keeps it: a UTF-8 text in the
// main window's report's form: the program, the date, the device, the result
// with its bytes, duration and speeds, the lines of the unreadable runs, and
// the scan's own summary line.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/speed/SpeedSeries.h"

struct TSurfaceRecord {
    std::string device;       // the path scanned
    std::string description;  // "Modèle — 16.0 Go", as the dialog showed it
    std::string healthLine;   // "Santé du disque : bon", when the device gave its health
    std::string startedAt;    // the date and time the scan began
    std::string startedStamp; // the same, as a file name holds it: "2024-05-12-140327"
    std::string result;       // the summary's: "passed", "failed", "stopped", "not_started"; empty without one
    std::int64_t bytesRead = 0;
    std::int64_t unreadableBytes = 0;
    std::int64_t notReadBytes = 0;
    std::int64_t durationMs = 0;
    std::vector<std::string> errorLines;
    std::string summary;  // the summary's text
    engine::TTestSpeeds speeds;
};

std::string SurfaceReportText(const TSurfaceRecord& record);
// "rapport-surface-2024-05-12-140327.txt"
std::string SurfaceReportFileName(const TSurfaceRecord& record);
