#include "engine/freespace/FreeSpaceEngine.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "engine/BlockBuffer.h"
#include "engine/BlockWorker.h"
#include "engine/EngineTexts.h"
#include "engine/ExceptionText.h"
#include "engine/freespace/FillSampler.h"
#include "engine/freespace/ReadBackCheck.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

// A compressing file system (btrfs, ZFS with compression) stores a block of
// 0xFF in a few bytes: the free space hardly falls, and a fill of it would
// write many times the drive's size and test what the compression kept, not
// the sectors. Judged once this much is written, when the free space fell by
// less than half of it.
constexpr std::int64_t CompressionJudgedFrom = 64 * 1024 * 1024;

bool FreeSpaceLagsFarBehind(std::int64_t startingFree, std::int64_t free, std::int64_t written) {
    return written >= CompressionJudgedFrom && (startingFree - free) * 2 < written;
}

// Deletes every temporary file of the run if it ends by an exception; the test
// deletes them itself, and says which stay, before its verdict.
class TTempFilesRemover {
public:
    explicit TTempFilesRemover(const std::vector<std::string>& files) : FFiles(files) {}
    ~TTempFilesRemover() {
        if (FDismissed) return;
        for (const std::string& file : FFiles) platform::DeleteFileByName(file);
    }
    TTempFilesRemover(const TTempFilesRemover&) = delete;
    TTempFilesRemover& operator=(const TTempFilesRemover&) = delete;
    void Dismiss() { FDismissed = true; }

private:
    const std::vector<std::string>& FFiles;
    bool FDismissed = false;
};

}  // namespace

TFreeSpaceTest::TFreeSpaceTest(TTestObserver& observer, const platform::SystemServices& services,
                               TFreeSpaceOptions options)
    : FObserver(observer), FServices(services), FOptions(options), FStamp(TSectorStamp::NewKey()) {}

TFreeSpaceTest::~TFreeSpaceTest() = default;

bool TFreeSpaceTest::StopNow() {
    if (!FStopped && FObserver.StopRequested()) FStopped = true;
    return FStopped;
}

void TFreeSpaceTest::MakeTempFile() {
    FTempFiles.push_back(MakeTempFileName(FFolder, texts::TempFilePrefix));
    FFileSizes.push_back(0);
    FObserver.Notify(TTempFileNamed{FTempFiles.back()});
}

TOutcome TFreeSpaceTest::Run(const std::string& driveRoot) {
    FBytesWritten = 0;
    FBytesReadBack = 0;
    FStopped = false;
    FProvenFaulty = false;
    FIncompressible = false;
    FTempFiles.clear();
    FFileSizes.clear();
    // A key of its own for every run: no run can pass on what an earlier one left.
    if (FOptions.verify) FStamp = TSectorStamp(TSectorStamp::NewKey());
    FObserver.Notify(TTestStarted{TTestId::FreeSpace, driveRoot});
    if (driveRoot.empty()) {
        FObserver.Notify(TErrorLine{texts::CreateContext, texts::DriveNotFound});
        FObserver.Notify(TTestEnded{TTestId::FreeSpace, TOutcome::NotStarted});
        return TOutcome::NotStarted;
    }
    FFolder = IncludeTrailingSeparator(driveRoot);
    TTempFilesRemover remover(FTempFiles);
    try {
        // Checked, a second thread stamps and compares beside this one.
        if (FOptions.verify) FWorker = std::make_unique<TBlockWorker>();
        MakeTempFile();
    } catch (const std::exception& error) {
        // No thread, no file (read-only medium, no permission, ...): nothing to fill.
        FObserver.Notify(TErrorLine{texts::CreateContext, ExceptionText(error)});
        FWorker.reset();
        FObserver.Notify(TTestEnded{TTestId::FreeSpace, TOutcome::NotStarted});
        return TOutcome::NotStarted;
    }

    TOutcome outcome = TOutcome::Failed;
    try {
        outcome = FillAndReadBack();
    } catch (const std::exception& error) {
        // Whatever the test did not expect ends it as a failure, and still cleans up.
        if (FWorker) FWorker->WaitQuietly();
        FObserver.Notify(TErrorLine{texts::FreeSpaceName, ExceptionText(error)});
    }
    FWorker.reset();
    FSampler.reset();
    // A test stopped on request has no verdict: the drive did not fail.
    if (outcome != TOutcome::NotStarted && FObserver.StopRequested()) FStopped = true;
    if (FStopped && !FProvenFaulty) outcome = TOutcome::Stopped;
    // The verdict comes once the drive is as it was, or said not to be.
    outcome = DeleteTempFiles(outcome);
    remover.Dismiss();
    FObserver.Notify(TTestEnded{TTestId::FreeSpace, outcome});
    return outcome;
}

TOutcome TFreeSpaceTest::FillAndReadBack() {
    switch (FillFreeSpace()) {
        case TFillEnd::DriveFull: break;
        case TFillEnd::StoppedEarly:
            // The drive already failed; the read-back says exactly what it kept.
            ReadBackTempFiles();
            return TOutcome::Failed;
        case TFillEnd::Failed: return TOutcome::Failed;
        case TFillEnd::Stopped: return TOutcome::Stopped;
        case TFillEnd::NothingToTest: return TOutcome::NotStarted;
    }
    return ReadBackTempFiles() ? TOutcome::Passed : TOutcome::Failed;
}

TOutcome TFreeSpaceTest::DeleteTempFiles(TOutcome outcome) {
    for (const std::string& file : FTempFiles) {
        const std::string reason = platform::DeleteFileGivingReason(file);
        if (reason.empty()) continue;
        FObserver.Notify(TErrorLine{
            texts::DeleteContext, platform::FormatText(texts::DeleteError, {platform::ExpandFileName(file), reason})});
        if (outcome == TOutcome::Passed) outcome = TOutcome::Failed;
    }
    return outcome;
}

TFreeSpaceTest::TFillEnd TFreeSpaceTest::FillFreeSpace() {
    const std::string drive = platform::DriveOf(FTempFiles.front());
    const std::int64_t startingFree = FServices.FreeSpace(drive);
    FObserver.Notify(TFillStarted{startingFree});
    const std::string unknownFree = platform::FormatText(texts::FreeSpaceUnknown, {drive});
    if (startingFree < 0) {
        // Nothing can be measured against an unknown free space, so nothing is tested.
        FObserver.Notify(TErrorLine{texts::CreateContext, unknownFree});
        return TFillEnd::Failed;
    }
    const std::string driveFull = platform::FormatText(texts::DriveFull, {drive, FormatByteSize(BlockSize)});
    if (startingFree < BlockSize) {
        FObserver.Notify(TErrorLine{texts::CreateContext, driveFull});
        return TFillEnd::NothingToTest;
    }

    FObserver.Notify(TStepChanged{TStep::InitialisingBuffer});
    // Checked, two blocks: the worker stamps the next while this one is written.
    TBlockBuffer buffers[2] = {MakeBlockBuffer(), FWorker ? MakeBlockBuffer() : TBlockBuffer()};
    if (FOptions.verify) {
        FStamp.Stamp(buffers[0].Data(), BlockSize, 0);
    } else {
        std::memset(buffers[0].Data(), 0xFF, BlockSize);
    }
    FObserver.Notify(TStepChanged{TStep::CreatingTempFile});
    int current = 0;  // the buffer that holds the next block to write
    // Checked, the files may be read past the cache while they are written.
    const std::uint32_t createMode =
        platform::fmCreate | platform::fmNoFollow | (FOptions.verify ? platform::fmShareRead : 0);
    if (FOptions.verify && FOptions.lookBack) FSampler = std::make_unique<TFillSampler>(FStamp, FTempFiles, FFileSizes);
    try {
        auto stream = std::make_unique<platform::TFileStream>(FTempFiles.back(), createMode);
        while (!StopNow()) {
            const std::int64_t free = FServices.FreeSpace(drive);
            if (free < 0) {
                if (FWorker) FWorker->Wait();
                FObserver.Notify(TErrorLine{texts::CreateContext, unknownFree});
                return TFillEnd::Failed;
            }
            if (free < BlockSize) break;
            std::uint8_t* block = buffers[current].Data();
            if (!FOptions.verify && !FIncompressible && FreeSpaceLagsFarBehind(startingFree, free, FBytesWritten)) {
                FIncompressible = true;
                FObserver.Notify(TNoticeLine{texts::CreateContext, texts::CompressingDrive});
            }
            // Unchecked, stamped like a checked run's only where the drive compresses.
            if (FIncompressible) FStamp.Stamp(block, BlockSize, FBytesWritten);
            if (FWorker) {
                FWorker->Wait();
                std::uint8_t* next = buffers[1 - current].Data();
                const std::int64_t nextOffset = FBytesWritten + BlockSize;
                FWorker->Start([this, next, nextOffset] { FStamp.Stamp(next, BlockSize, nextOffset); });
            }
            try {
                stream->WriteBuffer(block, BlockSize);
            } catch (const platform::FileTooLargeError&) {
                // The file system's largest file, not a full or failing drive: the
                // file keeps its whole blocks, and the block goes into a new file.
                if (FFileSizes.back() == 0) throw;  // not even one block fits a file
                stream->SetSize(FFileSizes.back());
                stream->FlushToMedium();
                stream.reset();
                MakeTempFile();
                stream = std::make_unique<platform::TFileStream>(FTempFiles.back(), createMode);
                continue;
            } catch (const platform::DriveFullError&) {
                // The drive filled up before its free space said so (another
                // program took the last blocks, a quota): the end of the fill,
                // not a fault of the drive. The file keeps its whole blocks.
                if (FWorker) FWorker->Wait();
                if (FBytesWritten == 0) {
                    FObserver.Notify(TErrorLine{texts::CreateContext, driveFull});
                    return TFillEnd::NothingToTest;
                }
                stream->SetSize(FFileSizes.back());
                break;
            }
            // A fault of what was written before shows here as a write error.
            stream->WriteBehind();
            FBytesWritten += BlockSize;
            FFileSizes.back() += BlockSize;
            if (FWorker) current = 1 - current;
            FObserver.Notify(TBlockDone{TStep::CreatingTempFile, FBytesWritten, startingFree, 0});
            if (FSampler) {
                const std::int64_t onMedium = FBytesWritten - FFileSizes.back() + stream->OnMediumTo();
                const auto fault = FSampler->PassIfDue(FBytesWritten, onMedium, [this] { return StopNow(); });
                if (fault) {
                    if (FWorker) FWorker->Wait();
                    ReportEarlyStop(*fault);
                    // What was written is read back from the medium, as after a full fill.
                    stream->FlushToMedium();
                    return TFillEnd::StoppedEarly;
                }
            }
        }
        if (FWorker) FWorker->Wait();
        if (FStopped) return TFillEnd::Stopped;
        // Written data counts as tested only once it is on the medium, and the
        // read-back must read the medium, not the cache.
        stream->FlushToMedium();
        return TFillEnd::DriveFull;
    } catch (const platform::Exception& error) {
        if (FWorker) FWorker->WaitQuietly();
        FObserver.Notify(TErrorLine{texts::CreateContext, error.Message()});
        return TFillEnd::Failed;
    }
}

void TFreeSpaceTest::ReportEarlyStop(const TSampleFault& fault) {
    const TEarlyStop& stop = fault.stop;
    if (stop.reason == TEarlyStopReason::Unreadable) {
        FObserver.Notify(TErrorLine{
            platform::FormatText(texts::TestFileContext, {fault.fileName}),
            platform::FormatText(texts::SampleUnreadable, {std::to_string(fault.fileOffset), fault.readError})});
    }
    const std::string_view format = stop.reason == TEarlyStopReason::Overwritten ? texts::EarlyStopOverwritten
                                     : stop.reason == TEarlyStopReason::Lost     ? texts::EarlyStopLost
                                                                                 : texts::EarlyStopUnreadable;
    FObserver.Notify(TErrorLine{
        texts::FreeSpaceName, platform::FormatText(format, {FormatByteSize(stop.written), std::to_string(stop.written),
                                                            std::to_string(stop.offset)})});
    FProvenFaulty = true;
    FObserver.Notify(TEarlyStop{stop});
}

bool TFreeSpaceTest::ReadBackTempFiles() {
    const TStep step = FOptions.verify ? TStep::VerifyingTempFile : TStep::TestingTempFile;
    FObserver.Notify(TStepChanged{step});
    // Checked, two blocks: the worker compares the last one read while the next is read.
    TBlockBuffer buffers[2] = {MakeBlockBuffer(), FWorker ? MakeBlockBuffer() : TBlockBuffer()};
    int current = 0;
    TReadBackCheck check(FStamp, FObserver);
    // Waits for the comparison under way and shows the lines it found.
    const auto catchUp = [&] {
        if (!FWorker) return;
        FWorker->Wait();
        check.EmitLines();
    };
    const std::int64_t written = FBytesWritten;
    std::int64_t testOffset = 0;  // of the current file's first byte
    for (std::size_t i = 0; i < FTempFiles.size() && !FStopped; ++i) {
        const std::string& fileName = FTempFiles[i];
        const std::int64_t size = FFileSizes[i];
        const std::string context = platform::FormatText(texts::TestFileContext, {fileName});
        try {
            platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmNoFollow);
            if (i == 0) FObserver.Notify(TReadBackStarted{written});
            // What was written is read back, whatever the file system now says
            // the file holds; a file that lost or gained bytes is wrong.
            if (stream.OpenedSize() != size) {
                catchUp();
                FObserver.Notify(TErrorLine{
                    context, platform::FormatText(texts::ReadBackSizeWrong,
                                                  {std::to_string(stream.OpenedSize()), std::to_string(size)})});
                if (FOptions.verify) check.Finish();
                return false;
            }
            while (!StopNow() && stream.Position() < size) {
                const std::int64_t fileOffset = stream.Position();
                const std::int64_t length = std::min(size - fileOffset, BlockSize);
                std::uint8_t* block = buffers[current].Data();
                stream.ReadBuffer(block, length);
                if (FWorker) {
                    catchUp();
                    const std::int64_t blockOffset = testOffset + fileOffset;
                    FWorker->Start([&check, block, length, &fileName, fileOffset, blockOffset, written] {
                        check.Check(block, length, fileName, fileOffset, blockOffset, written);
                    });
                    current = 1 - current;
                }
                FBytesReadBack = testOffset + stream.Position();
                FObserver.Notify(TBlockDone{step, FBytesReadBack, written, 0});
            }
            // The file's name lives until its last block is compared.
            catchUp();
            testOffset += size;
        } catch (const platform::Exception& error) {
            // What was found before the error comes first.
            if (FWorker) FWorker->WaitQuietly();
            check.EmitLines();
            FObserver.Notify(TErrorLine{context, error.Message()});
            if (FOptions.verify) check.Finish();
            return false;
        }
    }
    catchUp();
    if (FStopped) return false;
    return !FOptions.verify || check.Finish();
}

}  // namespace engine
