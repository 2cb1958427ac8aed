#include "engine/FreeSpaceEngine.h"

#include <algorithm>
#include <cstring>

#include "engine/BlockBuffer.h"
#include "engine/EngineTexts.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

// Deletes the temporary file when the run ends, however it ends.
class TTempFileRemover {
public:
    explicit TTempFileRemover(std::string fileName) : FFileName(std::move(fileName)) {}
    ~TTempFileRemover() { platform::DeleteFileByName(FFileName); }  // a failure stays silent
    TTempFileRemover(const TTempFileRemover&) = delete;
    TTempFileRemover& operator=(const TTempFileRemover&) = delete;

private:
    std::string FFileName;
};

}  // namespace

TFreeSpaceTest::TFreeSpaceTest(TTestObserver& observer, const platform::SystemServices& services)
    : FObserver(observer), FServices(services) {}

bool TFreeSpaceTest::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

TOutcome TFreeSpaceTest::Run(const std::string& driveRoot) {
    FBytesWritten = 0;
    FBytesReadBack = 0;
    FStopped = false;
    FObserver.TestStarted(TTestId::FreeSpace, driveRoot);
    if (driveRoot.empty()) {
        FObserver.ErrorLine(texts::CreateContext, texts::DriveNotFound);
        FObserver.TestEnded(TTestId::FreeSpace, TOutcome::NotStarted);
        return TOutcome::NotStarted;
    }
    std::string fileName;
    try {
        fileName = MakeTempFileName(IncludeTrailingSeparator(driveRoot), texts::TempFilePrefix);
    } catch (const platform::Exception& error) {
        // No file could be made (read-only medium, no permission, ...): nothing to fill.
        FObserver.ErrorLine(texts::CreateContext, error.Message());
        FObserver.TestEnded(TTestId::FreeSpace, TOutcome::NotStarted);
        return TOutcome::NotStarted;
    }
    TTempFileRemover remover(fileName);
    FObserver.TempFileNamed(fileName);

    // The read-back runs only after a successful fill.
    const bool passed = FillFreeSpace(fileName) && ReadBackTempFile(fileName);
    // A test stopped on request has no verdict: the drive did not fail.
    if (FObserver.StopRequested()) FStopped = true;
    const TOutcome outcome = FStopped ? TOutcome::Stopped : passed ? TOutcome::Passed : TOutcome::Failed;
    FObserver.TestEnded(TTestId::FreeSpace, outcome);
    return outcome;
}

bool TFreeSpaceTest::FillFreeSpace(const std::string& fileName) {
    const std::string drive = platform::DriveOf(fileName);
    const std::int64_t startingFree = FServices.FreeSpace(drive);
    FObserver.FillStarted(startingFree);
    if (startingFree < 0) {
        // Nothing can be measured against an unknown free space, so nothing is tested.
        FObserver.ErrorLine(texts::CreateContext, platform::FormatText(texts::FreeSpaceUnknown, {drive}));
        return false;
    }

    FObserver.StepChanged(TStep::InitialisingBuffer);
    TBlockBuffer buffer = MakeBlockBuffer();
    std::memset(buffer.get(), 0xFF, BlockSize);
    FObserver.StepChanged(TStep::CreatingTempFile);
    try {
        platform::TFileStream stream(fileName, platform::fmCreate | platform::fmNoFollow);
        while (!StopNow() && FServices.FreeSpace(drive) >= BlockSize) {
            stream.WriteBuffer(buffer.get(), BlockSize);
            FBytesWritten = stream.Position();
            FObserver.BlockDone({TStep::CreatingTempFile, stream.Position(), startingFree, 0});
        }
        if (FStopped) return false;
        // Written data counts as tested only once it is on the medium, and the
        // read-back must read the medium, not the cache.
        stream.FlushToMedium();
        return true;
    } catch (const platform::Exception& error) {
        FObserver.ErrorLine(texts::CreateContext, error.Message());
        return false;
    }
}

bool TFreeSpaceTest::ReadBackTempFile(const std::string& fileName) {
    FObserver.StepChanged(TStep::TestingTempFile);
    TBlockBuffer buffer = MakeBlockBuffer();
    try {
        platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmNoFollow);
        const std::int64_t size = stream.Size();
        FObserver.ReadBackStarted(size);
        while (!StopNow() && stream.Position() < size) {
            stream.ReadBuffer(buffer.get(), std::min(size - stream.Position(), BlockSize));
            FBytesReadBack = stream.Position();
            FObserver.BlockDone({TStep::TestingTempFile, stream.Position(), size, 0});
        }
        return !FStopped;
    } catch (const platform::Exception& error) {
        FObserver.ErrorLine(platform::FormatText(texts::TestFileContext, {fileName}), error.Message());
        return false;
    }
}

}  // namespace engine
