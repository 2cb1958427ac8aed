#pragma once
// The file analysis: every file under a folder is read from its first byte to
// its last, in blocks, while a worker thread counts the files of the same tree.
// A file that cannot be opened or read to its end becomes one error line; the
// walk always goes on. Qt-free: the window, the command line and the benchmark
// drive it through a TTestObserver.
//
// The next files of the walk are read ahead by a pool of threads (ReadAhead.h);
// the observer still hears of every file, block and error from the thread that
// runs Run, in walk order, when the file's turn comes, exactly as if each file
// were read then.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/BlockBuffer.h"
#include "engine/ReadAheadLimits.h"
#include "engine/TestObserver.h"

class TNombreFichier;

namespace platform {
class TFileStream;
}

namespace engine {

class TReadAhead;
struct TFileAhead;

class TFolderAnalysis {
public:
    // `readAhead`: limits to use instead of those chosen for the medium (to measure them).
    explicit TFolderAnalysis(TTestObserver& observer, std::optional<TReadAheadLimits> readAhead = {});
    TFolderAnalysis(const TFolderAnalysis&) = delete;
    TFolderAnalysis& operator=(const TFolderAnalysis&) = delete;

    // The whole analysis of `folder`; ends with TestEnded. Raises
    // platform::Exception, before anything is read, when the worker cannot be made.
    // The bytes read count on from `totalReadBefore` (the window keeps its count
    // over several analyses until its display is reset).
    TOutcome Run(const std::string& folder, std::int64_t totalReadBefore = 0);

    // Bytes of the files read to their end (from totalReadBefore on), and the files tried.
    std::int64_t TotalRead() const { return FTotalRead; }
    std::int32_t FilesTried() const { return FFilesTried; }

private:
    // Lists every file under `folder` into the read-ahead, reporting the oldest
    // ones as the window fills.
    void WalkFolder(const std::string& folder, TReadAhead& readAhead);
    // The oldest file's turn: its events, from FileStarted to FileDone.
    void ReportOldest(TReadAhead& readAhead);
    // True when the file was read to its end without error. A file the pool
    // read is reported from what it found; any other is read here.
    bool ReportReadAhead(const std::string& path, const TFileAhead& found);
    bool ReadHere(const std::string& path, std::unique_ptr<platform::TFileStream> opened, TReadAhead& readAhead);
    bool StopNow();

    TTestObserver& FObserver;
    TNombreFichier* FFileCounter = nullptr;
    TBlockBuffer FBuffer;
    std::optional<TReadAheadLimits> FReadAheadLimits;
    std::int64_t FTotalRead = 0;
    std::int32_t FFilesTried = 0;
    bool FAllRead = true;
    bool FStopped = false;
};

}  // namespace engine
