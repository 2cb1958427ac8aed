/*
 * Reads back parts of a fill while it is still running and compares them with the run's stamps.
 * PassIfDue gets the offsets of a due pass from the plan, ReadPiece turns each into a place in one
 * temporary file and reads it, and JudgePiece looks for the first wrong sector. The file names and
 * sizes are the caller's own vectors, held by reference, so they must outlive the sampler.
 */
#include "engine/freespace/FillSampler.h"

#include "platform/Exception.h"

namespace engine {

static_assert(TSamplePlan::PieceSize % platform::TMediumReader::Unit == 0);
static_assert(TSamplePlan::PieceSize % SectorSize == 0 && TSamplePlan::PieceSize <= BlockSize);

TPieceJudgement JudgePiece(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length,
                           std::int64_t testOffset, std::int64_t written) {
    for (std::int64_t done = 0; done + SectorSize <= length; done += SectorSize) {
        const std::uint8_t* sector = bytes + done;
        if (stamp.Holds(sector, testOffset + done)) continue;
        // An offset below `written` belongs to data this run wrote for another place, so it landed
        // on this sector; anything else, a negative offset included, counts as lost.
        const std::int64_t held = stamp.StampedOffset(sector);
        const bool overwritten = held >= 0 && held < written;
        return {false, overwritten ? TEarlyStopReason::Overwritten : TEarlyStopReason::Lost, testOffset + done};
    }
    return {};
}

TFillSampler::TFillSampler(const TSectorStamp& stamp, const std::vector<std::string>& files,
                           const std::vector<std::int64_t>& sizes)
    : FStamp(stamp), FFiles(files), FSizes(sizes) {}

std::optional<TSampleFault> TFillSampler::PassIfDue(std::int64_t written, std::int64_t onMedium,
                                                   const std::function<bool()>& stopRequested) {
    // Most blocks: no pass can be due yet, and the clock is not read.
    if (!FPlan.IntervalReached(written)) return std::nullopt;
    const TClock::time_point start = TClock::now();
    if (!FPlan.PassDue(written, std::chrono::duration<double>(start - FStarted).count())) return std::nullopt;
    std::optional<TSampleFault> fault;
    for (const std::int64_t offset : FPlan.NextPass(onMedium)) {
        if (stopRequested()) break;
        fault = ReadPiece(offset, written);
        if (fault) break;
    }
    // Also reached after a stop or a fault, so a pass cut short still counts.
    FPlan.PassDone(written, std::chrono::duration<double>(TClock::now() - start).count());
    return fault;
}

std::optional<TSampleFault> TFillSampler::ReadPiece(std::int64_t testOffset, std::int64_t written) {
    // The file that holds the piece: every file but the last is whole.
    std::size_t index = 0;
    // With sizes 100, 100 and 40, offset 150 passes the first file and gives index 1, file offset
    // 50.
    std::int64_t fileStart = 0;
    while (index + 1 < FFiles.size() && testOffset >= fileStart + FSizes[index]) fileStart += FSizes[index++];
    const std::int64_t fileOffset = testOffset - fileStart;
    try {
        if (!FReader || FReaderIndex != index) {
            // Closes the previous file first; if the open below throws, the reader stays null and
            // the next call opens again.
            FReader.reset();
            FReader = std::make_unique<platform::TMediumReader>(FFiles[index]);
            FReaderIndex = index;
        }
        FReader->ReadAt(FPiece.Data(), TSamplePlan::PieceSize, fileOffset);
    } catch (const platform::Exception& error) {
        // A failed open or read gives the piece's start, not the exact sector.
        return TSampleFault{{testOffset, TEarlyStopReason::Unreadable, written}, FFiles[index], fileOffset, error.Message()};
    }
    const TPieceJudgement judgement = JudgePiece(FStamp, FPiece.Data(), TSamplePlan::PieceSize, testOffset, written);
    if (judgement.kept) return std::nullopt;
    return TSampleFault{{judgement.offset, judgement.reason, written}, FFiles[index],
                        fileOffset + (judgement.offset - testOffset), {}};
}

}  // namespace engine
