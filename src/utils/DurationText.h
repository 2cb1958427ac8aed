#pragma once
// A duration as a French reader reads it: "0.4 s", "42 s", "5 min 03 s", "1 h 02 min".
#include <cstdint>
#include <string>

std::string FormatDuration(std::int64_t milliseconds);
