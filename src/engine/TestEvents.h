#pragma once
// What a running test tells whoever shows it (the window, the command line,
// the benchmark): every event is a value of its own that owns what it carries,
// and TTestEvent is all of them, so that what stands between a test and its
// observer (the speed meter, the window's queue) passes on every event without
// knowing it. An event added here is added to TTestEvent and to TEventHandler.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/performance/PerformanceEvents.h"
#include "engine/health/HealthReading.h"
#include "engine/probe/ProbeJudgement.h"

namespace engine {

// Both tests move their data in blocks of this size.
inline constexpr std::int64_t BlockSize = 524288;

// The number a test's result is shown under: 0 the file analysis, 1 the free-space test,
// 2 the surface scan of a whole device, 3 the capacity probe, 4 the benchmark, 5 the health check.
enum class TTestId { FileAnalysis = 0, FreeSpace = 1, Surface = 2, Capacity = 3, Performance = 4, Health = 5 };

enum class TStep {
    ReadingFile,         // the analysis reads one file
    InitialisingBuffer,  // the free-space test prepares its block
    CreatingTempFile,    // ... fills the drive
    TestingTempFile,     // ... reads its file back
    VerifyingTempFile,   // ... reads its files back and compares what it wrote
    ScanningSurface,     // the surface scan reads the device from its first sector to its last
    PreparingTestFile,   // the benchmark writes its test file whole before it measures
    Measuring,           // ... measures its grid
};

enum class TOutcome {
    Passed,
    Failed,
    Stopped,     // stopped on request before the end: no verdict
    NotStarted,  // nothing could be tested (no drive, no temporary file)
};

// One block moved: `done` of `total` bytes of the current step.
struct TBlockDone {
    TStep step = TStep::ReadingFile;
    std::int64_t done = 0;
    std::int64_t total = 0;      // the file's size; for the fill, the free space at its start
    std::int64_t totalRead = 0;  // analysis: bytes of the earlier files read to their end
};

// One file of the analysis tried, read to its end or not.
struct TFileDone {
    std::string path;
    bool readToEnd = false;
    std::int64_t totalRead = 0;     // bytes of every file read to its end so far
    std::int32_t filesTried = 0;    // this one included
    std::int32_t filesCounted = 0;  // the counting worker's count at this moment
    bool countFinished = false;     // the worker has counted the whole tree: filesCounted is final
};

// Why the checked fill stopped before the drive was full: a piece it read back
// held data written elsewhere in the test, held something else than this
// run's data, or could not be read.
enum class TEarlyStopReason { Overwritten, Lost, Unreadable };

struct TEarlyStop {
    std::int64_t offset = 0;  // of the faulty piece in the test
    TEarlyStopReason reason = TEarlyStopReason::Overwritten;
    std::int64_t written = 0;  // the bytes of the test written when it stopped
};

// The speed of one stretch of a step (fill, read-back or check, the analysis's
// reads): `from` to `to` bytes of the step in `nanoseconds` (see SpeedMeter.h).
struct TSpeedInterval {
    TStep step = TStep::ReadingFile;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t nanoseconds = 0;
};

// The surface scan: the device as it was opened.
struct TSurfaceFacts {
    std::string path;
    std::int64_t size = 0;
    std::int64_t logicalSector = 0;
    std::int64_t physicalSector = 0;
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
    std::string path;
    std::int64_t size = 0;
    std::int64_t logicalSector = 0;
    std::int64_t placeBytes = 0;
    std::int64_t firstRoundPlaces = 0;
    std::string journal;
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

// The events that carry no more than a few values, in the order a test tells them.
struct TTestStarted {
    TTestId test = TTestId::FileAnalysis;
    std::string target;  // the folder, the drive or the device
};
// Analysis: a file is about to be opened (`folder` is the folder being walked).
struct TFileStarted {
    std::string folder;
    std::string path;
};
// Analysis: the file is open and its size known.
struct TFileSized {
    std::int64_t size = 0;
};
// Free space: the temporary file exists, empty.
struct TTempFileNamed {
    std::string fileName;
};
// Free space: the bytes free at the start of the fill (-1: unknown).
struct TFillStarted {
    std::int64_t startingFree = -1;
};
// Free space: the read-back has opened the file; its size.
struct TReadBackStarted {
    std::int64_t size = 0;
};
struct TStepChanged {
    TStep step = TStep::ReadingFile;
};
// One error line: "[Erreur] <context>: <message>".
struct TErrorLine {
    TErrorLine() = default;
    TErrorLine(std::string_view lineContext, std::string_view lineMessage)
        : context(lineContext), message(lineMessage) {}
    std::string context;
    std::string message;
};
// One line that informs without reporting a fault: "[Info] <context>: <message>".
struct TNoticeLine {
    TNoticeLine() = default;
    TNoticeLine(std::string_view lineContext, std::string_view lineMessage)
        : context(lineContext), message(lineMessage) {}
    std::string context;
    std::string message;
};
// The test's end, once its temporary files (if any) are deleted or said not to be.
struct TTestEnded {
    TTestId test = TTestId::FileAnalysis;
    TOutcome outcome = TOutcome::NotStarted;
};
// Capacity probe: a round's places before its steps (`round` 1 is the grid, then the narrowing rounds).
struct TProbeRoundPlanned {
    int round = 1;
    std::vector<std::int64_t> places;
};
struct TProbePhaseStarted {
    TProbePhase phase = TProbePhase::Saving;
};
// Capacity probe: one place as it read back.
struct TProbePlaceRead {
    TPlaceResult place;
    int round = 1;
};
// Analysis, after its end (also a stopped one): the worker has counted the whole tree.
struct TFilesCounted {
    std::int32_t count = 0;
};

// Health check: what smartctl told of `device`, judged; `milliseconds` since the check began.
struct THealthRead {
    std::string device;
    health::THealthReading reading;
    std::int64_t milliseconds = 0;
};
// Health check: a self-test started on the device, then its progress at each look (health::TSelfTestProgress), then its end.
struct TSelfTestStarted {
    health::TSelfTestKind kind = health::TSelfTestKind::Short;
};
struct TSelfTestEnded {
    health::TSelfTestKind kind = health::TSelfTestKind::Short;
    health::TSelfTestOutcome outcome;
};

// Every event of every test. The free-space test tells TEarlyStop when the checked fill proved
// the drive loses data (the read-back of what was written follows); TSpeedInterval comes only
// where a TSpeedMeter stands between the test and its observer; the surface scan tells
// TSurfaceFacts once the device is open, then its regions; the probe tells TProbeFacts once the
// device is open and its journal made, its rounds, phases and places, and TProbeResult before
// TTestEnded (its verdict only for a probe that went to its end); the benchmark tells
// TPerformanceTarget once its file or device is open, each run, each cell's figures, and
// TPerformanceVerdict before TTestEnded; the health check tells THealthRead, and with a
// self-test its start, progress and end, then THealthRead again.
using TTestEvent = std::variant<TTestStarted, TFileStarted, TFileSized, TFileDone, TTempFileNamed, TFillStarted,
                                TReadBackStarted, TEarlyStop, TStepChanged, TBlockDone, TSpeedInterval, TErrorLine,
                                TNoticeLine, TTestEnded, TSurfaceFacts, TSurfaceRegion, TProbeFacts, TProbeRoundPlanned,
                                TProbePhaseStarted, TProbePlaceRead, TProbeResult, TFilesCounted, TPerformanceTarget,
                                TPerformanceRun, TPerformanceCell, TPerformanceVerdict, THealthRead, TSelfTestStarted,
                                health::TSelfTestProgress, TSelfTestEnded>;

}  // namespace engine
