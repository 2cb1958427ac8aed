#include "engine/FolderAnalysisEngine.h"

#include <algorithm>

#include "engine/EngineTexts.h"
#include "engine/FileCountWorker.h"
#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "utils/FileTools.h"

namespace engine {

TFolderAnalysis::TFolderAnalysis(TTestObserver& observer) : FObserver(observer), FBuffer(MakeBlockBuffer()) {}

TOutcome TFolderAnalysis::Run(const std::string& folder, std::int64_t totalReadBefore) {
    // Released, after it has counted the whole tree, however the walk ends.
    TNombreFichier counter(folder);
    FFileCounter = &counter;
    FTotalRead = totalReadBefore;
    FFilesTried = 0;
    FStopped = false;
    FObserver.TestStarted(TTestId::FileAnalysis, folder);

    const bool result = TestFolderTree(folder);
    // A stop asked for at any time leaves the analysis without a verdict.
    if (FObserver.StopRequested()) FStopped = true;
    const TOutcome outcome = FStopped ? TOutcome::Stopped : result ? TOutcome::Passed : TOutcome::Failed;
    FObserver.TestEnded(TTestId::FileAnalysis, outcome);
    FFileCounter = nullptr;
    return outcome;
}

bool TFolderAnalysis::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

bool TFolderAnalysis::TestFolderTree(const std::string& folder) {
    // No folder (nothing selected) is not the current folder: nothing to read.
    if (folder.empty()) return true;
    bool result = true;
    const std::string prefix = IncludeTrailingSeparator(folder);
    platform::TSearchRec entry;
    if (platform::FindFirst(prefix + "*.*", platform::faAnyFile, entry) != 0) {
        platform::FindClose(entry);
        return true;  // a folder that cannot be listed is passed over without a word
    }
    do {
        if (StopNow()) {
            result = false;
            break;
        }
        if ((entry.Attr & platform::faDirectory) != 0) {
            if (entry.Name != "." && entry.Name != "..") result = TestFolderTree(prefix + entry.Name) && result;
            continue;
        }
        const std::string path = prefix + entry.Name;
        FObserver.FileStarted(folder, path);
        const bool fileResult = ReadWholeFile(path);
        result = result && fileResult;
        ++FFilesTried;
        FObserver.FileDone({path, fileResult, FTotalRead, FFilesTried, FFileCounter->GetCount()});
    } while (platform::FindNext(entry) == 0);
    platform::FindClose(entry);
    return result;
}

bool TFolderAnalysis::ReadWholeFile(const std::string& path) {
    try {
        platform::TFileStream stream(path, platform::fmOpenRead);
        const std::int64_t size = stream.Size();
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
