#pragma once
// The checked fill's look back at what it wrote, from the medium, as it goes:
// a pass reads the pieces the plan names (SamplePlan.h) and judges each
// against the stamps of the run. The first piece that does not hold its own
// data ends the fill early: the drive is proven to lose data, and filling the
// rest of what it claims would only take hours and overwrite more of it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/BlockBuffer.h"
#include "platform/MediumReader.h"
#include "engine/freespace/SamplePlan.h"
#include "engine/SectorStamp.h"
#include "engine/TestObserver.h"

namespace engine {

// What a piece read back holds, judged sector by sector.
struct TPieceJudgement {
    bool kept = true;  // every sector holds its own stamp
    TEarlyStopReason reason = TEarlyStopReason::Lost;
    std::int64_t offset = 0;  // the first wrong sector, in the test
};

// Pure: `bytes` read at `testOffset`; `written` bytes of the test written so far.
TPieceJudgement JudgePiece(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length,
                           std::int64_t testOffset, std::int64_t written);

// The first fault a pass found.
struct TSampleFault {
    TEarlyStop stop;
    std::string fileName;     // the temporary file that holds the piece
    std::int64_t fileOffset;  // ... and where
    std::string readError;    // Unreadable: the system's text
};

class TFillSampler {
public:
    // `files` and `sizes`: the test's temporary files in order and the bytes
    // written into each, as the fill keeps them up to date.
    TFillSampler(const TSectorStamp& stamp, const std::vector<std::string>& files, const std::vector<std::int64_t>& sizes);

    // Runs a pass if one is due with `written` bytes written, `onMedium` of
    // them known to be on the medium; the first fault it found. Asks
    // `stopRequested` between reads and ends the pass at once when it says so.
    std::optional<TSampleFault> PassIfDue(std::int64_t written, std::int64_t onMedium,
                                         const std::function<bool()>& stopRequested);

private:
    using TClock = std::chrono::steady_clock;
    std::optional<TSampleFault> ReadPiece(std::int64_t testOffset, std::int64_t written);

    const TSectorStamp& FStamp;
    const std::vector<std::string>& FFiles;
    const std::vector<std::int64_t>& FSizes;
    // The file read last, kept open from pass to pass.
    std::unique_ptr<platform::TMediumReader> FReader;
    std::size_t FReaderIndex = 0;
    TSamplePlan FPlan;
    TClock::time_point FStarted = TClock::now();
    // Aligned for reads past the cache.
    TBlockBuffer FPiece{TSamplePlan::PieceSize};
};

}  // namespace engine
