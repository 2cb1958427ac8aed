#pragma once
// Units of the throughput shown in the status bar; entry k is 1024^k bytes per minute.
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 7> RateUnits = {
    "o/min", "Ko/min", "Mo/min", "Go/min", "To/min", "Po/min", "Eo/min"};
