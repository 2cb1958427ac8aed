#pragma once
// The report of a benchmark as the user keeps it: a UTF-8 text in the main
// window's report's form: the program, the date, the drive or the device, the
// settings, the result, the grid as a table and as CSV, the card's classes,
// the lines of the run, and its summary line.
#include <cstdint>
#include <string>
#include <vector>

#include "performance/PerformanceGrid.h"

struct TPerformanceRecord {
    std::string target;        // the drive or the device measured
    std::string description;   // the device as the dialog showed it; empty for a drive
    bool device = false;       // a whole device, read only
    std::string startedAt;     // the date and time the run began
    std::string startedStamp;  // the same, as a file name holds it: "2024-05-12-140327"
    std::int64_t size = 0;     // the test size as it ran
    int runs = 0;
    int seconds = 0;
    std::string result;  // the summary's code; empty without one
    std::int64_t durationMs = 0;
    TPerformanceGrid grid;
    std::vector<std::string> classLines;
    std::vector<std::string> lines;  // the error and notice lines, as the window lists them
    std::string summary;
};

std::string PerformanceReportText(const TPerformanceRecord& record);
// "rapport-performances-2024-05-12-140327.txt"
std::string PerformanceReportFileName(const TPerformanceRecord& record);
