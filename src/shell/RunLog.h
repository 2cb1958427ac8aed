#pragma once
// What the window keeps of the last run of a command: for its report, each
// test's drive, result, bytes, duration and error lines; for its time panel,
// the time gone by and the estimate of the time left of the step under way.
// Fed with the engine's events and the tick count; no Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/speed/SpeedSeries.h"
#include "engine/TestObserver.h"
#include "utils/TimeLeft.h"

// The command a run was started by.
enum class TRunCommand { FileAnalysis, FreeSpace, DiskTest };

// The volume that holds a tested folder or drive, as it was at the start of the test.
struct TVolumeFacts {
    std::string root;        // its mount point, or "X:\"
    std::string label;       // empty when it has none
    std::string fileSystem;  // "ext4", "vfat", "NTFS", ...
    std::int64_t size = -1;  // bytes; -1 unknown
};

struct TTestRecord {
    engine::TTestId test = engine::TTestId::FileAnalysis;
    engine::TOutcome outcome = engine::TOutcome::NotStarted;
    std::string path;  // the folder, or the drive's root
    TVolumeFacts volume;
    std::int32_t filesTried = 0;
    std::int64_t bytesRead = 0;     // analysis: files read to their end; free space: read back
    std::int64_t bytesWritten = 0;  // free space: the fill
    std::int64_t durationMs = 0;
    std::vector<std::string> errorLines;
    engine::TTestSpeeds speeds;  // interval by interval
};

struct TRunRecord {
    TRunCommand command = TRunCommand::FileAnalysis;
    std::string startedAt;     // the date and time the run began, as the report shows it
    std::string startedStamp;  // the same, as a file name holds it: "2024-05-12-140327"
    std::vector<TTestRecord> tests;
};

class TRunLog {
public:
    // A command's test begins (its dialog closed with OK): what was kept of the last run goes.
    void BeginRun(TRunCommand command, std::uint32_t tick, std::string startedAt, std::string startedStamp);
    // `readBefore`: the bytes the window already counted as read when the test starts.
    void TestStarted(engine::TTestId test, const std::string& path, TVolumeFacts volume, std::int64_t readBefore,
                     std::uint32_t tick);
    void BlockDone(const engine::TBlockDone& block, std::uint32_t tick);
    void FileDone(const engine::TFileDone& file, std::uint32_t tick);
    void ErrorLine(std::string line);
    void SpeedInterval(const engine::TSpeedInterval& interval);
    void TestEnded(engine::TTestId test, engine::TOutcome outcome, std::uint32_t tick);
    void EndRun(std::uint32_t tick);

    bool Running() const { return FRunning; }
    // A run that tested something, finished: what a report can be made of.
    bool HasFinishedRun() const { return !FRunning && !FRecord.tests.empty(); }
    const TRunRecord& Record() const { return FRecord; }
    // Changes whenever a run or a test begins, or a speed is added: what shows the speeds looks at it.
    std::uint64_t SpeedRevision() const { return FSpeedRevision; }
    // "Écoulé : 5 min 03 s — Reste : environ 25 min" while it runs, "Durée : 1 h 02 min" after.
    std::string TimeText(std::uint32_t tick) const;

private:
    TTestRecord* Current();
    std::int64_t Since(std::uint32_t start, std::uint32_t tick) const;

    TRunRecord FRecord;
    bool FRunning = false;
    std::uint32_t FRunStart = 0;
    std::uint32_t FRunEnd = 0;
    std::uint32_t FTestStart = 0;
    std::uint32_t FStepStart = 0;
    bool FInStep = false;  // a block of the current test came: FStep is its step
    engine::TStep FStep = engine::TStep::ReadingFile;
    std::int64_t FReadBefore = 0;
    TRecentRate FStepRate;
    TTimeLeft FLeft;  // of the step under way
    std::uint64_t FSpeedRevision = 0;
};
