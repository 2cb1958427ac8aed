#include "engine/FreeSpaceEngine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/BlockBuffer.h"
#include "engine/BlockWorker.h"
#include "engine/EngineTexts.h"
#include "engine/ReadBackCheck.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

// Deletes every temporary file of the run when it ends, however it ends.
class TTempFilesRemover {
public:
    explicit TTempFilesRemover(const std::vector<std::string>& files) : FFiles(files) {}
    ~TTempFilesRemover() {
        for (const std::string& file : FFiles) platform::DeleteFileByName(file);  // a failure stays silent
    }
    TTempFilesRemover(const TTempFilesRemover&) = delete;
    TTempFilesRemover& operator=(const TTempFilesRemover&) = delete;

private:
    const std::vector<std::string>& FFiles;
};

}  // namespace

TFreeSpaceTest::TFreeSpaceTest(TTestObserver& observer, const platform::SystemServices& services,
                               TFreeSpaceOptions options)
    : FObserver(observer), FServices(services), FOptions(options), FStamp(TSectorStamp::NewKey()) {}

bool TFreeSpaceTest::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

void TFreeSpaceTest::MakeTempFile() {
    FTempFiles.push_back(MakeTempFileName(FFolder, texts::TempFilePrefix));
    FObserver.TempFileNamed(FTempFiles.back());
}

TOutcome TFreeSpaceTest::Run(const std::string& driveRoot) {
    FBytesWritten = 0;
    FBytesReadBack = 0;
    FStopped = false;
    FTempFiles.clear();
    FFirstFileSize = -1;
    // A key of its own for every run: no run can pass on what an earlier one left.
    if (FOptions.verify) FStamp = TSectorStamp(TSectorStamp::NewKey());
    FObserver.TestStarted(TTestId::FreeSpace, driveRoot);
    if (driveRoot.empty()) {
        FObserver.ErrorLine(texts::CreateContext, texts::DriveNotFound);
        FObserver.TestEnded(TTestId::FreeSpace, TOutcome::NotStarted);
        return TOutcome::NotStarted;
    }
    FFolder = IncludeTrailingSeparator(driveRoot);
    TTempFilesRemover remover(FTempFiles);
    try {
        MakeTempFile();
    } catch (const platform::Exception& error) {
        // No file could be made (read-only medium, no permission, ...): nothing to fill.
        FObserver.ErrorLine(texts::CreateContext, error.Message());
        FObserver.TestEnded(TTestId::FreeSpace, TOutcome::NotStarted);
        return TOutcome::NotStarted;
    }

    // The read-back runs only after a successful fill.
    const bool passed = FillFreeSpace() && ReadBackTempFiles();
    // A test stopped on request has no verdict: the drive did not fail.
    if (FObserver.StopRequested()) FStopped = true;
    const TOutcome outcome = FStopped ? TOutcome::Stopped : passed ? TOutcome::Passed : TOutcome::Failed;
    FObserver.TestEnded(TTestId::FreeSpace, outcome);
    return outcome;
}

bool TFreeSpaceTest::FillFreeSpace() {
    const std::string drive = platform::DriveOf(FTempFiles.front());
    const std::int64_t startingFree = FServices.FreeSpace(drive);
    FObserver.FillStarted(startingFree);
    if (startingFree < 0) {
        // Nothing can be measured against an unknown free space, so nothing is tested.
        FObserver.ErrorLine(texts::CreateContext, platform::FormatText(texts::FreeSpaceUnknown, {drive}));
        return false;
    }

    FObserver.StepChanged(TStep::InitialisingBuffer);
    // Checked, two blocks: the worker stamps the next while this one is written.
    TBlockBuffer buffers[2] = {MakeBlockBuffer(), FOptions.verify ? MakeBlockBuffer() : TBlockBuffer()};
    if (FOptions.verify) {
        FStamp.Stamp(buffers[0].get(), BlockSize, 0);
    } else {
        std::memset(buffers[0].get(), 0xFF, BlockSize);
    }
    FObserver.StepChanged(TStep::CreatingTempFile);
    std::unique_ptr<TBlockWorker> worker = FOptions.verify ? std::make_unique<TBlockWorker>() : nullptr;
    int current = 0;  // the buffer that holds the next block to write
    try {
        auto stream = std::make_unique<platform::TFileStream>(FTempFiles.back(), platform::fmCreate | platform::fmNoFollow);
        std::int64_t fileStart = 0;  // the test offset of the current file's first byte
        while (!StopNow() && FServices.FreeSpace(drive) >= BlockSize) {
            std::uint8_t* block = buffers[current].get();
            if (worker) {
                worker->Wait();
                std::uint8_t* next = buffers[1 - current].get();
                const std::int64_t nextOffset = FBytesWritten + BlockSize;
                worker->Start([this, next, nextOffset] { FStamp.Stamp(next, BlockSize, nextOffset); });
            }
            try {
                stream->WriteBuffer(block, BlockSize);
            } catch (const platform::FileTooLargeError&) {
                // The file system's largest file, not a full or failing drive: the
                // file keeps its whole blocks, and the block goes into a new file.
                const std::int64_t wholeBlocks = FBytesWritten - fileStart;
                if (wholeBlocks == 0) throw;  // not even one block fits a file
                stream->SetSize(wholeBlocks);
                stream->FlushToMedium();
                stream.reset();
                if (FTempFiles.size() == 1) FFirstFileSize = FBytesWritten;
                MakeTempFile();
                stream = std::make_unique<platform::TFileStream>(FTempFiles.back(), platform::fmCreate | platform::fmNoFollow);
                fileStart = FBytesWritten;
                continue;
            }
            FBytesWritten += BlockSize;
            if (worker) current = 1 - current;
            FObserver.BlockDone({TStep::CreatingTempFile, FBytesWritten, startingFree, 0});
        }
        if (worker) worker->Wait();
        if (FStopped) return false;
        // Written data counts as tested only once it is on the medium, and the
        // read-back must read the medium, not the cache.
        stream->FlushToMedium();
        return true;
    } catch (const platform::Exception& error) {
        if (worker) worker->Wait();
        FObserver.ErrorLine(texts::CreateContext, error.Message());
        return false;
    }
}

bool TFreeSpaceTest::ReadBackTempFiles() {
    const TStep step = FOptions.verify ? TStep::VerifyingTempFile : TStep::TestingTempFile;
    FObserver.StepChanged(step);
    // Checked, two blocks: the worker compares the last one read while the next is read.
    TBlockBuffer buffers[2] = {MakeBlockBuffer(), FOptions.verify ? MakeBlockBuffer() : TBlockBuffer()};
    int current = 0;
    TReadBackCheck check(FStamp, FObserver);
    std::unique_ptr<TBlockWorker> worker = FOptions.verify ? std::make_unique<TBlockWorker>() : nullptr;
    // Waits for the comparison under way and shows the lines it found.
    const auto catchUp = [&] {
        if (!worker) return;
        worker->Wait();
        check.EmitLines();
    };
    const std::int64_t written = FBytesWritten;
    const std::int64_t inLaterFiles = FFirstFileSize < 0 ? 0 : written - FFirstFileSize;
    std::int64_t total = 0;
    std::int64_t testOffset = 0;  // of the current file's first byte
    for (std::size_t i = 0; i < FTempFiles.size() && !FStopped; ++i) {
        const std::string& fileName = FTempFiles[i];
        try {
            platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmNoFollow);
            const std::int64_t size = stream.Size();
            if (i == 0) {
                // The file's own size, and what the later files were filled with.
                total = size + inLaterFiles;
                FObserver.ReadBackStarted(total);
            }
            while (!StopNow() && stream.Position() < size) {
                const std::int64_t fileOffset = stream.Position();
                const std::int64_t length = std::min(size - fileOffset, BlockSize);
                std::uint8_t* block = buffers[current].get();
                stream.ReadBuffer(block, length);
                if (worker) {
                    catchUp();
                    const std::int64_t blockOffset = testOffset + fileOffset;
                    worker->Start([&check, block, length, &fileName, fileOffset, blockOffset, written] {
                        check.Check(block, length, fileName, fileOffset, blockOffset, written);
                    });
                    current = 1 - current;
                }
                FBytesReadBack = testOffset + stream.Position();
                FObserver.BlockDone({step, FBytesReadBack, total, 0});
            }
            // The file's name lives until its last block is compared.
            catchUp();
            testOffset += size;
        } catch (const platform::Exception& error) {
            // What was found before the error comes first.
            catchUp();
            FObserver.ErrorLine(platform::FormatText(texts::TestFileContext, {fileName}), error.Message());
            if (FOptions.verify) check.Finish();
            return false;
        }
    }
    catchUp();
    if (FStopped) return false;
    return !FOptions.verify || check.Finish();
}

}  // namespace engine
