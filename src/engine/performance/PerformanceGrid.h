#pragma once
// The benchmark's grid, as the usual tools show it: sequential 1 MiB at queue
// depth 8 and 1, random 4 KiB at queue depth 32 and 1, each read and written.
// The reads come first, then the writes, each in this order. Pure.
#include <array>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::int64_t MiB = 1024 * 1024;

struct TGridCell {
    bool sequential = true;
    std::int64_t blockBytes = MiB;
    int depth = 1;
    bool write = false;
    std::string_view code;   // the --json code: "seq1m_q8_read"
    std::string_view label;  // as the grid shows its row: "SEQ1M Q8"
};

inline constexpr int GridCellCount = 8;
inline constexpr std::array<TGridCell, GridCellCount> GridCells{{
    {true, MiB, 8, false, "seq1m_q8_read", "SEQ1M Q8"},
    {true, MiB, 1, false, "seq1m_q1_read", "SEQ1M Q1"},
    {false, 4096, 32, false, "rnd4k_q32_read", "RND4K Q32"},
    {false, 4096, 1, false, "rnd4k_q1_read", "RND4K Q1"},
    {true, MiB, 8, true, "seq1m_q8_write", "SEQ1M Q8"},
    {true, MiB, 1, true, "seq1m_q1_write", "SEQ1M Q1"},
    {false, 4096, 32, true, "rnd4k_q32_write", "RND4K Q32"},
    {false, 4096, 1, true, "rnd4k_q1_write", "RND4K Q1"},
}};

// The cell of `code`, or -1.
int GridCellOf(std::string_view code);

// What the user may choose. The defaults are the usual tools': a test file of
// 1 GiB, five runs of five seconds, the best kept.
struct TPerformanceOptions {
    std::int64_t testBytes = 1024 * MiB;
    int runs = 5;
    std::int64_t runMilliseconds = 5000;
    bool readOnly = false;  // a whole device, read only: no file, nothing written
};

// The smallest test worth measuring: random requests over less than this would
// find every block in the drive's own cache.
inline constexpr std::int64_t SmallestTestBytes = 16 * MiB;
// What the test file leaves free on the drive: the rest of the system keeps room to write.
inline constexpr std::int64_t FreeSpaceKept = 64 * MiB;

// The size of the test file on a drive with `freeBytes` free (-1 unknown) for
// `requested`: the request, or less on a drive without the room, in whole MiB.
struct TTestSize {
    std::int64_t bytes = 0;  // 0: the drive has not the room for the smallest test
    bool shrunk = false;
};
TTestSize TestFileSize(std::int64_t requested, std::int64_t freeBytes);

// The span read on a whole device of `deviceBytes`: all of it, in whole MiB (0: too small).
std::int64_t DeviceSpan(std::int64_t deviceBytes);

}  // namespace engine
