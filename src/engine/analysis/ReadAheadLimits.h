#pragma once
// How far the analysis reads ahead of the file it reports (ReadAhead.h).
#include <cstdint>
#include <string>

namespace engine {

struct TReadAheadLimits {
    std::int32_t threads;    // files read at once
    std::int32_t files;      // files listed ahead, the one being reported included
    std::int64_t bytes;      // bytes of small files read ahead and not yet reported
    std::int64_t largeFile;  // larger files are read alone by the walk's thread
};

// No window holds more files than this.
inline constexpr std::int32_t MostFilesAhead = 64;

// The limits chosen for the medium under `folder` (docs/PERFORMANCE.md).
TReadAheadLimits ReadAheadLimitsFor(const std::string& folder);

}  // namespace engine
