#pragma once
// The report of a run as the user keeps it: a UTF-8 text that says which
// program made it and when, what was tested on which volume, and how each
// test ended, with its bytes, its duration, its throughput, its slowest,
// mean and fastest speeds (with the card classes its slowest write meets) and
// its error lines.
#include <string>

#include "shell/RunLog.h"

std::string ReportText(const TRunRecord& run);

// The name a report is offered under: "rapport-disktest-2024-05-12-140327.txt".
std::string ReportFileName(const TRunRecord& run);
