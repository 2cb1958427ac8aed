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
//
// The walk (FolderWalk.h) lists each folder once; a folder that cannot be
// opened or listed to its end becomes an error line too ("Test du dossier").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/BlockBuffer.h"
#include "engine/analysis/ReadAheadLimits.h"
#include "engine/TestObserver.h"

class TNombreFichier;

namespace platform {
class TFileStream;
}

namespace engine {

class TReadAhead;
struct TFileAhead;

struct TAnalysisOptions {
    // The disk test's analysis: stays on the file system of the folder it
    // starts from (no file system mounted below it, nothing reached through a
    // link to another one). Off, links to folders anywhere are followed.
    bool stayOnDrive = false;
    // Limits to use instead of those chosen for the medium (to measure them).
    std::optional<TReadAheadLimits> readAhead;
};

class TFolderAnalysis {
public:
    explicit TFolderAnalysis(TTestObserver& observer, TAnalysisOptions options = {});
    TFolderAnalysis(const TFolderAnalysis&) = delete;
    TFolderAnalysis& operator=(const TFolderAnalysis&) = delete;

    // The whole analysis of `folder`; ends with TestEnded. Raises
    // platform::Exception, before anything is read, when the worker cannot be made;
    // anything else that fails once it has started (no memory, no thread) ends it
    // with an error line, as failed. A stop ends the worker's count too: the
    // final count (FilesCounted) comes only when the worker counted the whole tree.
    // The bytes read count on from `totalReadBefore` (the window keeps its count
    // over several analyses until its display is reset).
    TOutcome Run(const std::string& folder, std::int64_t totalReadBefore = 0);

    // Bytes of the files read to their end (from totalReadBefore on), and the files tried.
    std::int64_t TotalRead() const { return FTotalRead; }
    std::int32_t FilesTried() const { return FFilesTried; }

private:
    class TWalkVisitor;
    // Lists every file under `folder` into the read-ahead, reporting the oldest
    // ones as the window fills, then reports the rest.
    void WalkAndRead(const std::string& folder);
    // A folder that could not be listed: its line, after the files listed before it.
    void ReportFolderFailed(const std::string& folder, int error, TReadAhead& readAhead);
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
    const TAnalysisOptions FOptions;
    std::int64_t FTotalRead = 0;
    std::int32_t FFilesTried = 0;
    bool FAllRead = true;
    bool FStopped = false;
};

}  // namespace engine
