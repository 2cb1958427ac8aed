#include "engine/analysis/FolderAnalysisEngine.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/EngineTexts.h"
#include "engine/ExceptionText.h"
#include "engine/analysis/FileCountWorker.h"
#include "engine/analysis/FolderWalk.h"
#include "engine/analysis/ReadAhead.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"

namespace engine {

// The analysis's side of the shared walk: files go to the read-ahead, folders
// that cannot be listed become lines, both in walk order.
class TFolderAnalysis::TWalkVisitor : public TFolderWalk::TVisitor {
public:
    TWalkVisitor(TFolderAnalysis& analysis, TReadAhead& readAhead) : FAnalysis(analysis), FReadAhead(readAhead) {}
    bool StopNow() override { return FAnalysis.StopNow(); }
    void File(const std::string& folder, const std::string& path) override {
        while (FReadAhead.Full() && !FAnalysis.StopNow()) FAnalysis.ReportOldest(FReadAhead);
        if (FAnalysis.FStopped) return;
        FReadAhead.Add(folder, path);
    }
    void FolderFailed(const std::string& folder, int error) override {
        FAnalysis.ReportFolderFailed(folder, error, FReadAhead);
    }

private:
    TFolderAnalysis& FAnalysis;
    TReadAhead& FReadAhead;
};

TFolderAnalysis::TFolderAnalysis(TTestObserver& observer, TAnalysisOptions options)
    : FObserver(observer), FBuffer(MakeBlockBuffer()), FOptions(std::move(options)) {}

TOutcome TFolderAnalysis::Run(const std::string& folder, std::int64_t totalReadBefore) {
    // Joined however the walk ends: once it has counted the whole tree, or at
    // its next entry once cancelled.
    TNombreFichier counter(folder, FOptions.stayOnDrive);
    FFileCounter = &counter;
    FTotalRead = totalReadBefore;
    FFilesTried = 0;
    FStopped = false;
    FAllRead = true;
    FObserver.Notify(TTestStarted{TTestId::FileAnalysis, folder});

    // Anything the walk cannot go on after ends the test with its line; the
    // read-ahead's threads are joined and its files closed by then.
    std::optional<std::string> failure;
    try {
        WalkAndRead(folder);
    } catch (const std::exception& error) {
        failure = ExceptionText(error);
    }
    if (failure) FObserver.Notify(TErrorLine{platform::FormatText(texts::TestFolderContext, {folder}), *failure});
    // A stop asked for at any time leaves the analysis without a verdict.
    if (FObserver.StopRequested()) FStopped = true;
    const TOutcome outcome = failure    ? TOutcome::Failed
                             : FStopped ? TOutcome::Stopped
                             : FAllRead ? TOutcome::Passed
                                        : TOutcome::Failed;
    FObserver.Notify(TTestEnded{TTestId::FileAnalysis, outcome});
    FFileCounter = nullptr;
    // After a whole walk the count the walk last read may lag behind the tree:
    // its final value comes once the worker is done. A test that did not end
    // its walk has no use for the rest of the count.
    if (FStopped || failure) counter.Cancel();
    counter.WaitFor();
    if (counter.CountedWholeTree()) FObserver.Notify(TFilesCounted{counter.GetCount()});
    return outcome;
}

bool TFolderAnalysis::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

void TFolderAnalysis::WalkAndRead(const std::string& folder) {
    // No folder (nothing selected) is not the current folder: nothing to read.
    if (folder.empty()) return;
    // Its threads are joined and its files closed when it goes, however the walk ends.
    TReadAhead readAhead(FOptions.readAhead ? *FOptions.readAhead : ReadAheadLimitsFor(folder));
    TWalkVisitor visitor(*this, readAhead);
    TFolderWalk(visitor, FOptions.stayOnDrive).Walk(folder);
    while (!readAhead.Empty() && !StopNow()) ReportOldest(readAhead);
}

void TFolderAnalysis::ReportFolderFailed(const std::string& folder, int error, TReadAhead& readAhead) {
    while (!readAhead.Empty() && !StopNow()) ReportOldest(readAhead);
    if (FStopped) return;
    FObserver.Notify(
        TErrorLine{platform::FormatText(texts::TestFolderContext, {folder}), platform::SystemErrorText(error)});
    FAllRead = false;
}

void TFolderAnalysis::ReportOldest(TReadAhead& readAhead) {
    const std::string folder = readAhead.OldestFolder();
    const std::string path = readAhead.OldestPath();
    FObserver.Notify(TFileStarted{folder, path});
    TFileAhead found = readAhead.TakeOldest();
    if (found.failure) std::rethrow_exception(found.failure);
    const bool fileResult =
        found.readAhead ? ReportReadAhead(path, found) : ReadHere(path, std::move(found.opened), readAhead);
    readAhead.TurnDone();
    FAllRead = FAllRead && fileResult;
    ++FFilesTried;
    // Finished first: once it is, the count read after it is final.
    const bool countFinished = FFileCounter->Finished();
    FObserver.Notify(TFileDone{path, fileResult, FTotalRead, FFilesTried, FFileCounter->GetCount(), countFinished});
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
        FObserver.Notify(TErrorLine{platform::FormatText(texts::TestFileContext, {path}), openError});
        return false;
    }
    FObserver.Notify(TFileSized{found.size});
    // The blocks as they were read: a stop between two of them, and the error
    // of the block that failed, come where they would have come.
    std::int64_t done = 0;
    while (done < found.size) {
        if (StopNow()) return false;
        if (done == found.blocksRead && !found.readError.empty()) {
            FObserver.Notify(TErrorLine{platform::FormatText(texts::TestFileContext, {path}), found.readError});
            return false;
        }
        done += std::min(found.size - done, BlockSize);
        FObserver.Notify(TBlockDone{TStep::ReadingFile, done, found.size, FTotalRead});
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
        FObserver.Notify(TFileSized{size});
        while (stream.Position() < size) {
            if (StopNow()) return false;
            stream.ReadBuffer(FBuffer.Data(), std::min(size - stream.Position(), BlockSize));
            FObserver.Notify(TBlockDone{TStep::ReadingFile, stream.Position(), size, FTotalRead});
        }
        FTotalRead += stream.Position();
        return true;
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{platform::FormatText(texts::TestFileContext, {path}), error.Message()});
        return false;
    }
}

}  // namespace engine
