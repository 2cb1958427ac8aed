#pragma once
// The report of a run as the user keeps it: a UTF-8 text that says which
// program made it and when, what was tested on which volume, and how each
// test ended, with its bytes, its duration, its throughput, its slowest,
// mean and fastest speeds (with the card classes its slowest write meets) and
// its error lines.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "shell/RunLog.h"

std::string ReportText(const TRunRecord& run);

// The pieces every report is made of, for the reports of other windows too:
// one line; a byte count ("1.00 Mo (1048576 octets)"); the lines that say
// which program made the report, when, and for which command.
void AppendReportLine(std::string& text, std::string_view format, std::initializer_list<std::string_view> args);
std::string ReportByteCount(std::int64_t count);
void AppendReportHeader(std::string& text, std::string_view startedAt, std::string_view commandName);
// The list of a test's lines: `noneFormat` when there are none, else `countFormat` (their number) and each line.
void AppendReportLines(std::string& text, const std::vector<std::string>& lines, std::string_view noneFormat,
                       std::string_view countFormat);

// The name a report is offered under: "rapport-disktest-2024-05-12-140327.txt".
std::string ReportFileName(const TRunRecord& run);
