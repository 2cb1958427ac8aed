// The file analysis: every file under a folder is read from its first byte to
// its last, in blocks, while a worker thread counts the files of the same tree.
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foldertest/DossierForm.h"
#include "foldertest/FileCountWorker.h"
#include "foldertest/LabelFit.h"
#include "freespacetest/DisqueForm.h"
#include "platform/DirectorySearch.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "shell/LiveLabel.h"
#include "shell/ProgramTexts.h"
#include "shell/ProgressBar.h"
#include "shell/ProgressScale.h"
#include "shell/TestForm.h"
#include "utils/FileTools.h"
#include "utils/PaintUtils.h"

void TTestForm::Action1Execute(QObject*) {
    ResetDisplay();
    if (DossierForm->exec() != QDialog::Accepted) return;
    AnalyseFolder(DossierForm->SelectedPath());
}

void TTestForm::Action3Execute(QObject*) {
    ResetDisplay();
    if (DisqueForm->exec() != QDialog::Accepted) return;
    // One run for both tests: the commands stay disabled in between.
    TTestRun run(*this);
    AnalyseFolder(DisqueForm->SelectedPath());
    // The free-space test follows whatever the analysis found, unless the program is ending.
    if (!FStopRequested) TestFreeSpace(platform::DriveOf(DisqueForm->SelectedPath()));
}

void TTestForm::AnalyseFolder(const std::string& folder) {
    TTestRun run(*this);
    std::unique_ptr<TNombreFichier> counter;
    try {
        counter = std::make_unique<TNombreFichier>(folder);
    } catch (const platform::Exception& error) {
        // Without its worker the analysis does not start.
        ReportError(error.Message());
        return;
    }
    FFileCounter = counter.get();
    // The worker is released, after it has counted the whole tree, however the walk ends.
    struct TCounterRelease {
        TTestForm& form;
        std::unique_ptr<TNombreFichier>& counter;
        ~TCounterRelease() {
            counter.reset();
            form.FFileCounter = nullptr;
        }
    } release{*this, counter};

    const bool result = TestFolderTree(folder);
    if (!FStopRequested) ShowResult(0, result);
}

bool TTestForm::TestFolderTree(const std::string& folder) {
    // No folder (nothing selected in the dialog) is not the current folder: nothing to read.
    if (folder.empty()) return true;
    bool result = true;
    const std::string prefix = IncludeTrailingSeparator(folder);
    QString folderLine;
    platform::TSearchRec entry;
    if (platform::FindFirst(prefix + "*.*", platform::faAnyFile, entry) != 0) {
        platform::FindClose(entry);
        return true;  // a folder that cannot be listed is passed over without a word
    }
    do {
        if (FStopRequested) {
            result = false;
            break;
        }
        if ((entry.Attr & platform::faDirectory) != 0) {
            if (entry.Name != "." && entry.Name != "..") result = TestFolderTree(prefix + entry.Name) && result;
            continue;
        }
        // The folder line is the same for every file of the folder: measured at its first file.
        if (folderLine.isEmpty()) {
            const std::string text = platform::FormatText(texts::FolderLine, {folder});
            const std::int32_t maxLength =
                CharactersThatFit(static_cast<std::int32_t>(text.size()), LabelStatusFichier->width(),
                                  QFontMetrics(font()).horizontalAdvance(Text(text)));
            folderLine = Text(ShortenPath(text, maxLength));
        }
        LabelStatusFichier->SetCaption(folderLine);

        const bool fileResult = ReadWholeFile(prefix + entry.Name);
        result = result && fileResult;
        ProgressBarRecurse->SetMax(FFileCounter->GetCount());
        ProgressBarRecurse->SetPosition(static_cast<std::int64_t>(ProgressBarRecurse->Position()) + 1);
    } while (platform::FindNext(entry) == 0);
    platform::FindClose(entry);
    return result;
}

bool TTestForm::ReadWholeFile(const std::string& path) {
    bool result = false;
    // One buffer for every file: nothing is allocated per file or per block.
    if (!FReadBuffer) FReadBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
    try {
        platform::TFileStream stream(path, platform::fmOpenRead);
        const std::int64_t size = stream.Size();
        ProgressBarFile->SetMax(BarMaximum(size));
        while (stream.Position() < size) {
            if (FStopRequested) return false;
            stream.ReadBuffer(FReadBuffer.get(), std::min(size - stream.Position(), BlockSize));
            UpdateThroughput(BlockSize);  // the full block, also after a shorter last one
            ProgressBarFile->SetPosition(ScaledPosition(stream.Position(), size, ProgressBarFile->Max()));
            LabelStatusSize->SetCaption(Text(platform::FormatText(
                texts::BytesRead, {FormatByteSize(FTotalRead), FormatByteSize(stream.Position())})));
            QCoreApplication::processEvents();
        }
        FTotalRead += stream.Position();
        result = true;
    } catch (const platform::Exception& error) {
        AddErrorLine(platform::FormatText(texts::TestFileContext, {path}), error.Message());
    }
    return result;
}
