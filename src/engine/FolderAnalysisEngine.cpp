#include "engine/FolderAnalysisEngine.h"

#include <algorithm>
#include <exception>

#include "engine/EngineTexts.h"
#include "engine/FileCountWorker.h"
#include "engine/ReadAhead.h"
#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

TFolderAnalysis::TFolderAnalysis(TTestObserver& observer, std::optional<TReadAheadLimits> readAhead)
    : FObserver(observer), FBuffer(MakeBlockBuffer()), FReadAheadLimits(readAhead) {}

TOutcome TFolderAnalysis::Run(const std::string& folder, std::int64_t totalReadBefore) {
    // Released, after it has counted the whole tree, however the walk ends.
    TNombreFichier counter(folder);
    FFileCounter = &counter;
    FTotalRead = totalReadBefore;
    FFilesTried = 0;
    FStopped = false;
    FAllRead = true;
    FObserver.TestStarted(TTestId::FileAnalysis, folder);

    // No folder (nothing selected) is not the current folder: nothing to read.
    if (!folder.empty()) {
        // Its threads are joined and its files closed when it goes, however the walk ends.
        TReadAhead readAhead(FReadAheadLimits ? *FReadAheadLimits : ReadAheadLimitsFor(folder));
        WalkFolder(folder, readAhead);
        while (!readAhead.Empty() && !StopNow()) ReportOldest(readAhead);
    }
    // A stop asked for at any time leaves the analysis without a verdict.
    if (FObserver.StopRequested()) FStopped = true;
    const TOutcome outcome = FStopped ? TOutcome::Stopped : FAllRead ? TOutcome::Passed : TOutcome::Failed;
    FObserver.TestEnded(TTestId::FileAnalysis, outcome);
    FFileCounter = nullptr;
    // The count the walk last read may lag behind the tree; its final value
    // comes once the worker is done (its release waits for that anyway).
    counter.WaitFor();
    FObserver.FilesCounted(counter.GetCount());
    return outcome;
}

bool TFolderAnalysis::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

void TFolderAnalysis::WalkFolder(const std::string& folder, TReadAhead& readAhead) {
    const std::string prefix = IncludeTrailingSeparator(folder);
    platform::TSearchRec entry;
    if (platform::FindFirst(prefix + "*.*", platform::faAnyFile, entry) != 0) {
        platform::FindClose(entry);
        return;  // a folder that cannot be listed is passed over without a word
    }
    do {
        if (StopNow()) break;
        if ((entry.Attr & platform::faDirectory) != 0) {
            if (entry.Name != "." && entry.Name != "..") WalkFolder(prefix + entry.Name, readAhead);
            continue;
        }
        while (readAhead.Full() && !StopNow()) ReportOldest(readAhead);
        if (FStopped) break;
        readAhead.Add(folder, prefix + entry.Name);
    } while (platform::FindNext(entry) == 0);
    platform::FindClose(entry);
}

void TFolderAnalysis::ReportOldest(TReadAhead& readAhead) {
    const std::string folder = readAhead.OldestFolder();
    const std::string path = readAhead.OldestPath();
    FObserver.FileStarted(folder, path);
    TFileAhead found = readAhead.TakeOldest();
    if (found.failure) std::rethrow_exception(found.failure);
    const bool fileResult =
        found.readAhead ? ReportReadAhead(path, found) : ReadHere(path, std::move(found.opened), readAhead);
    readAhead.TurnDone();
    FAllRead = FAllRead && fileResult;
    ++FFilesTried;
    // Finished first: once it is, the count read after it is final.
    const bool countFinished = FFileCounter->Finished();
    FObserver.FileDone({path, fileResult, FTotalRead, FFilesTried, FFileCounter->GetCount(), countFinished});
}

bool TFolderAnalysis::ReportReadAhead(const std::string& path, const TFileAhead& found) {
    std::string openError = found.openError;
    // A file removed since it was read ahead is gone at its turn, as for a
    // reader that opens it only then: opening it again gives that reader's error.
    if (openError.empty() && !platform::PathExists(path)) {
        try {
            platform::TFileStream again(path, platform::fmOpenRead);
        } catch (const platform::Exception& error) {
            openError = error.Message();
        }
    }
    if (!openError.empty()) {
        FObserver.ErrorLine(platform::FormatText(texts::TestFileContext, {path}), openError);
        return false;
    }
    FObserver.FileSized(found.size);
    // The blocks as they were read: a stop between two of them, and the error
    // of the block that failed, come where they would have come.
    std::int64_t done = 0;
    while (done < found.size) {
        if (StopNow()) return false;
        if (done == found.blocksRead && !found.readError.empty()) {
            FObserver.ErrorLine(platform::FormatText(texts::TestFileContext, {path}), found.readError);
            return false;
        }
        done += std::min(found.size - done, BlockSize);
        FObserver.BlockDone({TStep::ReadingFile, done, found.size, FTotalRead});
    }
    FTotalRead += found.size;
    return true;
}

bool TFolderAnalysis::ReadHere(const std::string& path, std::unique_ptr<platform::TFileStream> opened,
                               TReadAhead& readAhead) {
    try {
        if (!opened) opened = std::make_unique<platform::TFileStream>(path, platform::fmOpenRead);
        platform::TFileStream& stream = *opened;
        const std::int64_t size = stream.OpenedSize();
        // A large file is read alone, in order, with the kernel's own read-ahead.
        if (size > readAhead.LargeFile()) readAhead.HoldForThisTurn();
        FObserver.FileSized(size);
        while (stream.Position() < size) {
            if (StopNow()) return false;
            stream.ReadBuffer(FBuffer.get(), std::min(size - stream.Position(), BlockSize));
            FObserver.BlockDone({TStep::ReadingFile, stream.Position(), size, FTotalRead});
        }
        FTotalRead += stream.Position();
        return true;
    } catch (const platform::Exception& error) {
        FObserver.ErrorLine(platform::FormatText(texts::TestFileContext, {path}), error.Message());
        return false;
    }
}

}  // namespace engine
