#pragma once
// The benchmark's figures as text: rates in Mo/s of 10^6 bytes with two
// decimals ("21.30 Mo/s"), counts with a space between thousands ("5 012"),
// latencies in µs below 1 ms, in ms above ("87.5 µs", "12.34 ms"). Numbers keep
// their "." whatever the locale. Pure.
#include <cstdint>
#include <string>

namespace engine {

std::string DecimalRateText(std::int64_t bytesPerSecond);
// A threshold, without decimals: "10 Mo/s".
std::string WholeDecimalRateText(std::int64_t bytesPerSecond);
std::string CountText(std::int64_t count);
std::string LatencyText(std::int64_t nanoseconds);

}  // namespace engine
