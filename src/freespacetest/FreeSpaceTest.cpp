// The free-space test: a temporary file in the root of the chosen drive is
// filled while the drive has a block free, flushed to the medium, read back
// from start to end, and deleted.
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "freespacetest/DisqueForm.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "shell/ProgramTexts.h"
#include "shell/ProgressBar.h"
#include "shell/ProgressScale.h"
#include "shell/TestForm.h"
#include "utils/FileTools.h"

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

void TTestForm::Action2Execute(QObject*) {
    ResetDisplay();
    if (DisqueForm->exec() != QDialog::Accepted) return;
    TestFreeSpace(platform::DriveOf(DisqueForm->SelectedPath()));
}

void TTestForm::TestFreeSpace(const std::string& driveRoot) {
    TTestRun run(*this);
    if (driveRoot.empty()) {
        AddErrorLine(texts::CreateContext, texts::DriveNotFound);
        ShowResult(1, false);
        return;
    }
    std::string fileName;
    try {
        fileName = MakeTempFileName(IncludeTrailingSeparator(driveRoot), texts::TempFilePrefix);
    } catch (const platform::Exception& error) {
        // No file could be made (read-only medium, no permission, ...): nothing to fill.
        AddErrorLine(texts::CreateContext, error.Message());
        ShowResult(1, false);
        return;
    }
    TTempFileRemover remover(fileName);
    FTempFileSize = 0;
    LabelStatusFree->setText(Text(platform::FormatText(texts::TempFileName, {fileName})));

    // The read-back runs only after a successful fill.
    const bool passed = FillFreeSpace(fileName) && ReadBackTempFile(fileName);
    // A test stopped because the program is ending has no verdict: the drive did not fail.
    if (!FStopRequested) ShowResult(1, passed);
}

bool TTestForm::FillFreeSpace(const std::string& fileName) {
    const std::string drive = platform::DriveOf(fileName);
    const std::int64_t startingFree = FServices.FreeSpace(drive);
    ProgressBarCreateTemp->SetMax(BarMaximum(startingFree));
    if (startingFree < 0) {
        // Nothing can be measured against an unknown free space, so nothing is tested.
        AddErrorLine(texts::CreateContext, platform::FormatText(texts::FreeSpaceUnknown, {drive}));
        return false;
    }

    LabelStatusFree2->setText(Text(texts::InitialisingBuffer));
    std::vector<std::uint8_t> buffer(BlockSize, 0xFF);
    LabelStatusFree2->setText(Text(texts::CreatingTempFile));
    try {
        platform::TFileStream stream(fileName, platform::fmCreate | platform::fmNoFollow);
        while (!FStopRequested && FServices.FreeSpace(drive) >= BlockSize) {
            stream.WriteBuffer(buffer.data(), BlockSize);
            FTempFileSize = stream.Position();
            UpdateThroughput(BlockSize);
            ProgressBarCreateTemp->SetPosition(
                ScaledPosition(stream.Position(), startingFree, ProgressBarCreateTemp->Max()));
            QCoreApplication::processEvents();
        }
        if (FStopRequested) return false;
        // Written data counts as tested only once it is on the medium, and the
        // read-back must read the medium, not the cache.
        stream.FlushToMedium();
        return true;
    } catch (const platform::Exception& error) {
        AddErrorLine(texts::CreateContext, error.Message());
        return false;
    }
}

bool TTestForm::ReadBackTempFile(const std::string& fileName) {
    LabelStatusFree2->setText(Text(texts::TestingTempFile));
    std::vector<std::uint8_t> buffer(BlockSize);
    try {
        platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmNoFollow);
        const std::int64_t size = stream.Size();
        ProgressBarVerifTemp->SetMax(BarMaximum(size));
        while (!FStopRequested && stream.Position() < size) {
            stream.ReadBuffer(buffer.data(), std::min(size - stream.Position(), BlockSize));
            UpdateThroughput(BlockSize);  // the full block, also after a shorter last one
            ProgressBarVerifTemp->SetPosition(ScaledPosition(stream.Position(), size, ProgressBarVerifTemp->Max()));
            QCoreApplication::processEvents();
        }
        return !FStopRequested;
    } catch (const platform::Exception& error) {
        AddErrorLine(platform::FormatText(texts::TestFileContext, {fileName}), error.Message());
        return false;
    }
}
