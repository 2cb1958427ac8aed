/*
 * Follows a run from BeginRun to EndRun, filling one record and keeping beside it an estimate of
 * the time left. TestStarted adds a test record, and the block, file, error and speed events that
 * follow go to the latest one; before the first test they find no record to change. TimeText then
 * reads the run's start and the current estimate for display.
 */
#include "shell/RunLog.h"

#include <algorithm>

void TRunLog::BeginRun(TRunCommand command, std::uint32_t tick, std::string startedAt, std::string startedStamp) {
    FRecord = TRunRecord{command, std::move(startedAt), std::move(startedStamp), {}};
    FRunning = true;
    FRunStart = FTestStart = FStepStart = tick;
    FLeft = {};
    ++FSpeedRevision;
}

std::int64_t TRunLog::Since(std::uint32_t start, std::uint32_t tick) const {
    // The unsigned 32-bit subtraction stays right across one wrap: from 4294967290 to 10 is 16 ms.
    return static_cast<std::uint32_t>(tick - start);  // the tick count wraps
}

TTestRecord* TRunLog::Current() { return FRecord.tests.empty() ? nullptr : &FRecord.tests.back(); }

void TRunLog::TestStarted(engine::TTestId test, const std::string& path, TVolumeFacts volume, std::int64_t readBefore,
                          std::uint32_t tick) {
    TTestRecord record;
    record.test = test;
    record.path = path;
    record.volume = std::move(volume);
    FRecord.tests.push_back(std::move(record));
    FReadBefore = readBefore;
    FTestStart = FStepStart = tick;
    FInStep = false;
    FLeft = {};
    ++FSpeedRevision;
}

void TRunLog::BlockDone(const engine::TBlockDone& block, std::uint32_t tick) {
    TTestRecord* record = Current();
    if (record == nullptr || block.step == engine::TStep::ReadingFile) return;  // the analysis counts files
    // The block's done is the running total of its step, so it replaces the count instead of being
    // added to it.
    if (block.step == engine::TStep::CreatingTempFile)
        record->bytesWritten = block.done;
    else
        record->bytesRead = block.done;
    // A step's rate is measured from its first block on.
    if (!FInStep || block.step != FStep) {
        FInStep = true;
        FStep = block.step;
        FStepStart = tick;
        // The bytes of the first block are the starting mark at time 0, not progress to be timed.
        FStepRate.Start(0, block.done);
    } else {
        FStepRate.Add(Since(FStepStart, tick), block.done);
    }
    // The fill aims at the free space of its start, the read-back at the file's size.
    FLeft = block.total > 0 ? FStepRate.TimeLeft(std::max<std::int64_t>(0, block.total - block.done)) : TTimeLeft{};
}

void TRunLog::FileDone(const engine::TFileDone& file, std::uint32_t tick) {
    TTestRecord* record = Current();
    if (record == nullptr) return;
    record->filesTried = file.filesTried;
    // The engine's total includes what was read before this test: 900 in all with 600 before
    // leaves 300.
    record->bytesRead = file.totalRead - FReadBefore;
    // Files, not bytes: the sizes of the files still to come are unknown. While
    // the worker still counts, more files may come than it has found.
    const std::int64_t left = std::max(0, file.filesCounted - file.filesTried);
    // While the count goes on, 40 files tried out of 40 found gives no estimate; once it is
    // finished, the same figures give one for 0 files left.
    FLeft = file.countFinished || left > 0
                ? EstimateTimeLeft(file.filesTried, left, Since(FTestStart, tick), file.countFinished)
                : TTimeLeft{};
}

void TRunLog::ErrorLine(std::string line) {
    if (TTestRecord* record = Current()) record->errorLines.push_back(std::move(line));
}

void TRunLog::SpeedInterval(const engine::TSpeedInterval& interval) {
    if (TTestRecord* record = Current()) record->speeds.Add(interval);
    ++FSpeedRevision;
}

void TRunLog::TestEnded(engine::TTestId, engine::TOutcome outcome, std::uint32_t tick) {
    TTestRecord* record = Current();
    if (record == nullptr) return;
    record->outcome = outcome;
    record->durationMs = Since(FTestStart, tick);
    FLeft = {};
}

void TRunLog::EndRun(std::uint32_t tick) {
    FRunning = false;
    FRunEnd = tick;
}

std::string TRunLog::TimeText(std::uint32_t tick) const {
    // After the end the time stays fixed at FRunEnd, whatever tick is passed.
    if (!FRunning) return FormatRunDuration(Since(FRunStart, FRunEnd));
    return FormatElapsedAndLeft(Since(FRunStart, tick), FLeft);
}
