#pragma once
// The comparison of the read-back with what the checked fill wrote: every
// wrong sector is either "overwritten" (it holds an intact sector of this run
// from another offset: the mark of a counterfeit drive that wraps) or
// "corrupted" (anything else). Each contiguous run of wrong sectors of one kind
// in one file becomes an error line once it ends (the first 20; then a count),
// and the end gives one summary line. Memory stays flat: counters, the run
// being followed and at most 20 lines. Check may run on another thread than
// the test's; the lines reach the observer only through EmitLines and Finish,
// which the test's thread calls.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/SectorStamp.h"
#include "engine/TestObserver.h"

namespace engine {

class TReadBackCheck {
public:
    static constexpr int LinesShown = 20;

    TReadBackCheck(const TSectorStamp& stamp, TTestObserver& observer);

    // The whole sectors of `bytes`, read at `fileOffset` of `fileName`, which
    // lies at `testOffset` of the test; `written` is the test's size.
    void Check(const std::uint8_t* bytes, std::int64_t length, const std::string& fileName, std::int64_t fileOffset,
               std::int64_t testOffset, std::int64_t written);
    // Gives the observer the lines of the runs ended so far.
    void EmitLines();
    // Ends the last run and gives the remaining, count and summary lines; true when every sector was right.
    bool Finish();

    std::int64_t CorruptedSectors() const { return FCorrupted; }
    std::int64_t OverwrittenSectors() const { return FOverwritten; }
    // The drive's probable capacity; -1 if none. Where sectors were
    // overwritten, the distance between the offset read and the offset its data
    // was written at, smallest over them (a drive that wraps); else, where the
    // test's end was lost, the bytes kept before the run of lost sectors that
    // reaches it (a drive that drops what lies past its real size).
    std::int64_t ProbableCapacity() const;

private:
    enum class TKind { Corrupted, Overwritten };
    void Note(TKind kind, const std::string& fileName, std::int64_t fileOffset, std::int64_t heldOffset);
    void EndRun();

    const TSectorStamp& FStamp;
    TTestObserver& FObserver;
    std::int64_t FCorrupted = 0;
    std::int64_t FOverwritten = 0;
    std::int64_t FProbableCapacity = -1;  // from the overwritten sectors
    std::int64_t FLostFrom = -1;          // the start of the run of corrupted sectors under way, in the test
    std::int64_t FCheckedTo = 0;          // the end of the last sector compared, in the test
    std::int64_t FWritten = 0;            // the test's size
    std::int64_t FRunsNotShown = 0;
    int FLinesShown = 0;

    bool FInRun = false;
    TKind FRunKind = TKind::Corrupted;
    std::string FRunFile;
    std::int64_t FRunStart = 0;
    std::int64_t FRunEnd = 0;      // one past its last byte, in the file
    std::int64_t FRunHeldFrom = 0;  // overwritten: the test offset its first sector's data was written at

    std::vector<std::pair<std::string, std::string>> FLines;  // context and message, not given yet
};

}  // namespace engine
