#pragma once
// What a running test tells whoever shows it (the window, the command line,
// the benchmark), and how they ask it to stop. The engine calls these on the
// thread that runs the test, in the order the work happens; every event has a
// default that does nothing, so an observer takes only what it shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/probe/ProbeJudgement.h"

namespace engine {

// Both tests move their data in blocks of this size.
inline constexpr std::int64_t BlockSize = 524288;

// The number a test's result is shown under: 0 the file analysis, 1 the free-space test,
// 2 the surface scan of a whole device.
enum class TTestId { FileAnalysis = 0, FreeSpace = 1, Surface = 2, Capacity = 3 };

enum class TStep {
    ReadingFile,         // the analysis reads one file
    InitialisingBuffer,  // the free-space test prepares its block
    CreatingTempFile,    // ... fills the drive
    TestingTempFile,     // ... reads its file back
    VerifyingTempFile,   // ... reads its files back and compares what it wrote
    ScanningSurface,     // the surface scan reads the device from its first sector to its last
};

enum class TOutcome {
    Passed,
    Failed,
    Stopped,     // stopped on request before the end: no verdict
    NotStarted,  // nothing could be tested (no drive, no temporary file)
};

// One block moved: `done` of `total` bytes of the current step.
struct TBlockDone {
    TStep step;
    std::int64_t done;
    std::int64_t total;      // the file's size; for the fill, the free space at its start
    std::int64_t totalRead;  // analysis: bytes of the earlier files read to their end
};

// One file of the analysis tried, read to its end or not.
struct TFileDone {
    const std::string& path;
    bool readToEnd;
    std::int64_t totalRead;     // bytes of every file read to its end so far
    std::int32_t filesTried;    // this one included
    std::int32_t filesCounted;  // the counting worker's count at this moment
    bool countFinished = false;  // the worker has counted the whole tree: filesCounted is final
};

// Why the checked fill stopped before the drive was full: a piece it read back
// held data written elsewhere in the test, held something else than this
// run's data, or could not be read.
enum class TEarlyStopReason { Overwritten, Lost, Unreadable };

struct TEarlyStop {
    std::int64_t offset;  // of the faulty piece in the test
    TEarlyStopReason reason;
    std::int64_t written;  // the bytes of the test written when it stopped
};

// The speed of one stretch of a step (fill, read-back or check, the analysis's
// reads): `from` to `to` bytes of the step in `nanoseconds` (see SpeedMeter.h).
struct TSpeedInterval {
    TStep step;
    std::int64_t from;
    std::int64_t to;
    std::int64_t nanoseconds;
};

// The surface scan: the device as it was opened.
struct TSurfaceFacts {
    const std::string& path;
    std::int64_t size;
    std::int64_t logicalSector;
    std::int64_t physicalSector;
};

// How a stretch of the device read, from the best to the worst.
enum class TSurfaceState { Normal, Slow, VerySlow, NotRead, Unreadable };

// A stretch of the device and how it read; the scan tells them in order,
// contiguous, covering the device once by its end (what a stop left is not read).
struct TSurfaceRegion {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t nanoseconds = 0;  // the time its reads took
    TSurfaceState state = TSurfaceState::Normal;
};

// The capacity probe: the device as it was opened, and its steps.
struct TProbeFacts {
    const std::string& path;
    std::int64_t size;
    std::int64_t logicalSector;
    std::int64_t placeBytes;
    std::int64_t firstRoundPlaces;
    const std::string& journal;
};

enum class TProbePhase { RestoringEarlier, Saving, Writing, Reading, Restoring };

// What the probe concluded, once the device was restored.
struct TProbeResult {
    TProbeVerdict verdict = TProbeVerdict::Authentic;
    std::int64_t claimed = 0;
    std::int64_t capacity = 0;
    std::int64_t lastGoodSector = -1;  // the last logical sector of the real capacity; -1 for none
    TLostContent lost = TLostContent::None;
    bool verdictKnown = false;  // false: stopped, refused, unfinished, or a restore alone
    std::string summary;        // the summary line, with or without a verdict
};

class TTestObserver {
public:
    virtual ~TTestObserver() = default;

    // Asked between blocks and between files: true stops the test there.
    virtual bool StopRequested() const { return false; }

    virtual void TestStarted(TTestId, const std::string& /*folderOrDrive*/) {}
    // Analysis: a file is about to be opened (`folder` is the folder being walked).
    virtual void FileStarted(const std::string& /*folder*/, const std::string& /*path*/) {}
    // Analysis: the file is open and its size known.
    virtual void FileSized(std::int64_t /*size*/) {}
    virtual void FileDone(const TFileDone&) {}
    // Free space: the temporary file exists, empty.
    virtual void TempFileNamed(const std::string& /*fileName*/) {}
    // Free space: the bytes free at the start of the fill (-1: unknown).
    virtual void FillStarted(std::int64_t /*startingFree*/) {}
    // Free space: the read-back has opened the file; its size.
    virtual void ReadBackStarted(std::int64_t /*size*/) {}
    // Free space, checked: the drive was proven to lose data; the fill ends
    // here (its line is given), and the read-back of what was written follows.
    virtual void FillStoppedEarly(const TEarlyStop&) {}
    virtual void StepChanged(TStep) {}
    virtual void BlockDone(const TBlockDone&) {}
    // One interval of a step measured (only where a TSpeedMeter stands between the test and its observer).
    virtual void SpeedInterval(const TSpeedInterval&) {}
    // One error line: "[Erreur] <context>: <message>".
    virtual void ErrorLine(std::string_view /*context*/, std::string_view /*message*/) {}
    // One line that informs without reporting a fault: "[Info] <context>: <message>".
    virtual void NoticeLine(std::string_view /*context*/, std::string_view /*message*/) {}
    // The test's end, once its temporary files (if any) are deleted or said not to be.
    virtual void TestEnded(TTestId, TOutcome) {}
    // Surface scan: the device is open (after TestStarted), then its regions as they are read.
    virtual void SurfaceOpened(const TSurfaceFacts&) {}
    virtual void SurfaceRegion(const TSurfaceRegion&) {}
    // Capacity probe: the device is open and its journal made, then each round's
    // places before its steps (`round` 1 is the grid, then the narrowing rounds),
    // each step, each place as it reads back, and the result before TestEnded (its
    // verdict only for a probe that went to its end).
    virtual void ProbeOpened(const TProbeFacts&) {}
    virtual void ProbeRoundPlanned(int /*round*/, const std::vector<std::int64_t>& /*places*/) {}
    virtual void ProbePhaseStarted(TProbePhase) {}
    virtual void ProbePlaceRead(const TPlaceResult&, int /*round*/) {}
    virtual void ProbeFinished(const TProbeResult&) {}
    // Analysis, after its end (also a stopped one): the worker has counted the whole tree.
    virtual void FilesCounted(std::int32_t /*count*/) {}
};

}  // namespace engine
