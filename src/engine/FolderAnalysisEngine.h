#pragma once
// The file analysis: every file under a folder is read from its first byte to
// its last, in blocks, while a worker thread counts the files of the same tree.
// A file that cannot be opened or read to its end becomes one error line; the
// walk always goes on. Qt-free: the window, the command line and the benchmark
// drive it through a TTestObserver.
#include <cstdint>
#include <string>

#include "engine/BlockBuffer.h"
#include "engine/TestObserver.h"

class TNombreFichier;

namespace engine {

class TFolderAnalysis {
public:
    explicit TFolderAnalysis(TTestObserver& observer);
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
    // True when every file under `folder` was read without error.
    bool TestFolderTree(const std::string& folder);
    // True when the file was read to its end without error.
    bool ReadWholeFile(const std::string& path);
    bool StopNow();

    TTestObserver& FObserver;
    TNombreFichier* FFileCounter = nullptr;
    TBlockBuffer FBuffer;
    std::int64_t FTotalRead = 0;
    std::int32_t FFilesTried = 0;
    bool FStopped = false;
};

}  // namespace engine
