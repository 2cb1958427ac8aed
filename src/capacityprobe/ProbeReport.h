#pragma once
// The report of a capacity probe (or of a restore) as the user keeps it: a
// UTF-8 text in the main window's report's form: the program, the date, the
// device, the result with the verdict, the real capacity, the claimed size
// and the last usable sector, the duration, the probe's lines, and its
// summary line.
#include <cstdint>
#include <string>
#include <vector>

struct TProbeRecord {
    bool restore = false;     // `disktest --restaurer`, not a probe
    std::string device;       // the path probed
    std::string description;  // "Modèle — 16.0 Go", as the dialog showed it
    std::string healthLine;   // "Santé du disque : bon", when the device gave its health
    std::string startedAt;    // the date and time the probe began
    std::string startedStamp; // the same, as a file name holds it: "2024-05-12-140327"
    std::string result;       // the summary's: "passed", "failed", "stopped", "not_started"; empty without one
    std::string verdict;      // the summary's: "authentic", "wraps", "loses_writes", "failing"; empty without one
    std::int64_t realCapacity = 0;
    std::int64_t claimed = 0;
    std::int64_t lastGoodSector = -1;
    std::int64_t places = 0;
    std::int64_t durationMs = 0;
    std::vector<std::string> lines;  // the error and notice lines, as the window lists them
    std::string summary;             // the summary's text
};

std::string ProbeReportText(const TProbeRecord& record);
// "rapport-sonde-2024-05-12-140327.txt"
std::string ProbeReportFileName(const TProbeRecord& record);
