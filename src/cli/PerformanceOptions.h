#pragma once
// The values of the benchmark's options as typed: a size ("1G", "256M",
// "512Mio": K, M, G, T and their Kio, Ko forms, all powers of 1024), a number of
// runs, a run's length in seconds ("5", "0.5"). Pure.
#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// Bytes, from 16 MiB to 1024 TiB; nothing for anything else.
std::optional<std::int64_t> ParseTestSize(std::string_view text);
// 1 to 100.
std::optional<int> ParseRuns(std::string_view text);
// Milliseconds, from 0.1 s to 3600 s, to the millisecond.
std::optional<std::int64_t> ParseRunLength(std::string_view text);

}  // namespace cli
