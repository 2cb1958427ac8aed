/*
 * Sorts each sector read back into right, overwritten or corrupted, and folds neighbouring wrong
 * sectors into runs that become error lines. Check hands wrong sectors to Note, which extends the
 * run under way or closes it through EndRun; the text waits in FLines until EmitLines or Finish
 * passes it to the observer. Blocks must arrive in test order, because the runs and the search for
 * a lost tail follow one advancing position.
 */
#include "engine/freespace/ReadBackCheck.h"

#include <cstdlib>

#include "engine/EngineTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/FileTools.h"

namespace engine {

TReadBackCheck::TReadBackCheck(const TSectorStamp& stamp, TTestObserver& observer)
    : FStamp(stamp), FObserver(observer) {}

// Bytes after the last whole sector of `length` are not compared, so callers should pass whole
// sectors.
void TReadBackCheck::Check(const std::uint8_t* bytes, std::int64_t length, const std::string& fileName,
                           std::int64_t fileOffset, std::int64_t testOffset, std::int64_t written) {
    FWritten = written;
    for (std::int64_t done = 0; done + SectorSize <= length; done += SectorSize) {
        const std::uint8_t* sector = bytes + done;
        const std::int64_t offset = testOffset + done;
        FCheckedTo = offset + SectorSize;
        if (FStamp.Holds(sector, offset)) {
            FLostFrom = -1;
            if (FInRun) EndRun();
            continue;
        }
        // An offset at or past `written` cannot come from this fill, so such a sector counts as
        // corrupted.
        const std::int64_t held = FStamp.StampedOffset(sector);
        if (held >= 0 && held < written) {
            FLostFrom = -1;
            ++FOverwritten;
            // Data of test offset 8 GiB found at offset 0 gives 8 GiB; data from 16 GiB found
            // there would give 16 GiB, so the smallest distance is kept.
            const std::int64_t distance = std::llabs(held - offset);
            if (FProbableCapacity < 0 || distance < FProbableCapacity) FProbableCapacity = distance;
            Note(TKind::Overwritten, fileName, fileOffset + done, held);
        } else {
            if (FLostFrom < 0) FLostFrom = offset;
            ++FCorrupted;
            Note(TKind::Corrupted, fileName, fileOffset + done, -1);
        }
    }
}

// With 64 GiB written and every sector from 16 GiB to the end corrupted, this gives 16 GiB.
std::int64_t TReadBackCheck::ProbableCapacity() const {
    if (FProbableCapacity >= 0) return FProbableCapacity;
    // Only a loss that reaches the end of what was written tells a capacity;
    // a damaged run in the middle of the test does not.
    return FLostFrom >= 0 && FCheckedTo == FWritten ? FLostFrom : -1;
}

void TReadBackCheck::Note(TKind kind, const std::string& fileName, std::int64_t fileOffset, std::int64_t heldOffset) {
    // Overwritten sectors join a run only if their held offsets advance in step: a run starting at
    // 4096 that holds data of 1052672 must hold 1056768 at 8192.
    const bool continues = FInRun && FRunKind == kind && FRunEnd == fileOffset && FRunFile == fileName &&
                           (kind == TKind::Corrupted || FRunHeldFrom + (fileOffset - FRunStart) == heldOffset);
    if (continues) {
        FRunEnd += SectorSize;
        return;
    }
    if (FInRun) EndRun();
    FInRun = true;
    FRunKind = kind;
    FRunFile = fileName;
    FRunStart = fileOffset;
    FRunEnd = fileOffset + SectorSize;
    FRunHeldFrom = heldOffset;
}

void TReadBackCheck::EndRun() {
    FInRun = false;
    // FLinesShown counts over the whole read-back and EmitLines does not reset it, so the cap
    // covers the test, not each batch.
    if (FLinesShown >= LinesShown) {
        ++FRunsNotShown;
        return;
    }
    ++FLinesShown;
    const std::string first = std::to_string(FRunStart);
    const std::string last = std::to_string(FRunEnd - 1);
    const std::string size = FormatByteSize(FRunEnd - FRunStart);
    const std::string message =
        FRunKind == TKind::Corrupted
            ? platform::FormatText(texts::CorruptedRun, {first, last, size})
            : platform::FormatText(texts::OverwrittenRun, {first, last, size, std::to_string(FRunHeldFrom)});
    FLines.emplace_back(platform::FormatText(texts::TestFileContext, {FRunFile}), message);
}

void TReadBackCheck::EmitLines() {
    for (const auto& [context, message] : FLines) FObserver.Notify(TErrorLine{context, message});
    FLines.clear();
}

bool TReadBackCheck::Finish() {
    // A run still open has no line yet, so it must end before the lines are emitted.
    if (FInRun) EndRun();
    EmitLines();
    if (FCorrupted == 0 && FOverwritten == 0) return true;
    if (FRunsNotShown > 0)
        FObserver.Notify(
            TErrorLine{texts::VerifyContext, platform::FormatText(texts::MoreRuns, {std::to_string(FRunsNotShown)})});
    std::string summary = platform::FormatText(
        texts::VerifySummary, {FormatByteSize(FCorrupted * SectorSize), std::to_string(FCorrupted),
                               FormatByteSize(FOverwritten * SectorSize), std::to_string(FOverwritten)});
    const std::int64_t capacity = ProbableCapacity();
    if (capacity >= 0)
        summary += platform::FormatText(texts::ProbableCapacity, {FormatByteSize(capacity), std::to_string(capacity)});
    FObserver.Notify(TErrorLine{texts::VerifyContext, summary});
    return false;
}

}  // namespace engine
