#pragma once
// What the benchmark tells besides the events every test shares: where it
// measures, each run as it starts, each cell's figures, and the verdict.
#include <cstdint>
#include <string>

namespace engine {

// The test file, created and reserved, or the device, opened; told after
// TestStarted, before the first step.
struct TPerformanceTarget {
    std::string path;               // the test file or the device
    std::int64_t span = 0;          // the bytes read and written in
    std::int64_t requested = 0;     // the size asked for
    bool readOnly = false;          // a whole device, read only
    int runs = 0;                   // runs of each cell; the best is kept
    std::int64_t runMilliseconds = 0;
};

// One run of one cell (engine::GridCells) begins; `run` counts from 1.
struct TPerformanceRun {
    int cell = 0;
    int run = 1;
};

enum class TCellState {
    Measured,     // the best run's figures
    WrongData,    // the reads brought back something else than was written: no speed
    NotMeasured,  // a failure or a stop came first
};

// A cell done: the figures of its best run (the most bytes a second).
struct TPerformanceCell {
    int cell = 0;
    TCellState state = TCellState::NotMeasured;
    std::int64_t bytes = 0;          // moved in the best run
    std::int64_t operations = 0;     // its requests
    std::int64_t nanoseconds = 0;    // its length, from its first request to its last completion
    std::int64_t bytesPerSecond = 0;
    std::int64_t iops = 0;
    std::int64_t meanLatency = 0;    // nanoseconds
    std::int64_t p99Latency = 0;     // nanoseconds: 99 % of the requests took no longer
    std::int64_t slowestBytesPerSecond = 0;  // of its runs
    int runsDone = 0;
    std::int64_t wrongSectors = 0;   // sectors read back wrong over all its runs
    std::int64_t firstWrongOffset = -1;
};

// The verdicts, once every cell is done (also after a stop: what was measured).
struct TPerformanceVerdict {
    std::int64_t sustainedWrite = -1;  // bytes a second: the slowest sequential write run; -1 none
    std::int64_t randomReadIops = -1;  // the best random 4 KiB read figure kept; -1 none
    std::int64_t randomWriteIops = -1;
    std::string appClass;              // ApplicationClassCode
    std::string speedClassLine;        // "Écriture soutenue minimale : ... — classe 10, U1, V10"
    std::string appClassLine;          // "Classe d'application : A1 (...)"
};

}  // namespace engine
