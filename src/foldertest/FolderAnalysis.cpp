// The file analysis as the window shows it: the commands that start it, and
// the engine's events turned into the folder line, the byte counts, the two
// bars and the error lines, once per block and once per file.
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>

#include "engine/ExceptionText.h"
#include "engine/analysis/FolderAnalysisEngine.h"
#include "foldertest/DossierForm.h"
#include "foldertest/LabelFit.h"
#include "shell/DisqueForm.h"
#include "platform/Exception.h"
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
    RestartRateInterval();
    AnalyseFolder(DossierForm->SelectedPath());
}

void TTestForm::Action3Execute(QObject*) {
    ResetDisplay();
    if (DisqueForm->exec() != QDialog::Accepted) return;
    RestartRateInterval();
    // One run for both tests: the commands stay disabled in between.
    TTestRun run(*this, TRunCommand::DiskTest);
    AnalyseFolder(DisqueForm->SelectedPath(), true);
    // The free-space test follows whatever the analysis found, unless the test
    // was stopped or the program is ending.
    if (!StopRequested()) TestFreeSpace(platform::DriveOf(DisqueForm->SelectedPath()));
}

void TTestForm::AnalyseFolder(const std::string& folder, bool stayOnDrive) {
    TTestRun run(*this, TRunCommand::FileAnalysis);
    const std::int64_t totalReadBefore = FTotalRead;
    try {
        FEngine.Run([&folder, stayOnDrive, totalReadBefore](engine::TTestObserver& observer) {
            engine::TFolderAnalysis analysis(observer, engine::TAnalysisOptions{stayOnDrive, {}});
            analysis.Run(folder, totalReadBefore);  // the result icon comes with its end
        });
    } catch (const std::exception& error) {
        // Without its threads the analysis does not start.
        ReportError(engine::ExceptionText(error));
    }
}

void TTestForm::ShowFolderLine(const std::string& folder) {
    // The line is the same for every file of a folder: measured at its first file.
    if (folder == FFolderShown && !FFolderShown.empty()) return;
    FFolderShown = folder;
    const std::string text = platform::FormatText(texts::FolderLine, {folder});
    const std::int32_t maxLength =
        CharactersThatFit(static_cast<std::int32_t>(text.size()), LabelStatusFichier->width(),
                          QFontMetrics(font()).horizontalAdvance(Text(text)));
    LabelStatusFichier->SetCaption(Text(ShortenPath(text, maxLength)));
}

void TTestForm::FileStarted(const std::string& folder, const std::string&) {
    ShowFolderLine(folder);
    FFileBytesShown = -1;
}

void TTestForm::FileSized(std::int64_t size) { ProgressBarFile->SetMax(BarMaximum(size)); }

void TTestForm::FileDone(const engine::TFileDone& file) {
    FTotalRead = file.totalRead;
    // The byte counts once the file is done: the total holds it too, so the
    // label ends a test with every byte read.
    if (FFileBytesShown >= 0) FBytesReadDue = engine::TBlockDone{engine::TStep::ReadingFile, FFileBytesShown, 0, FTotalRead};
    // The files tried, not the bar's own position plus one: while the count
    // lags, the bar waits at its maximum and catches up once the count does.
    FFilesTried = file.filesTried;
    ProgressBarRecurse->SetMax(file.filesCounted);
    ProgressBarRecurse->SetPosition(FFilesTried);
    FRunLog.FileDone(file, EventTick());
    ShowTimes(false);
}

void TTestForm::FilesCounted(std::int32_t count) {
    // The final count: after a whole walk the bar ends full, at the files tried.
    ProgressBarRecurse->SetMax(count);
    ProgressBarRecurse->SetPosition(FFilesTried);
}

void TTestForm::ShowFileBlock(const engine::TBlockDone& block) {
    ProgressBarFile->SetPosition(ScaledPosition(block.done, block.total, ProgressBarFile->Max()));
    // Formatted when a frame can show it (ShowBytesRead), not at every block.
    FBytesReadDue = block;
    FFileBytesShown = block.done;
}

void TTestForm::ShowBytesRead() {
    if (!FBytesReadDue) return;
    LabelStatusSize->SetCaption(Text(platform::FormatText(
        texts::BytesRead, {FormatByteSize(FBytesReadDue->totalRead), FormatByteSize(FBytesReadDue->done)})));
    FBytesReadDue.reset();
}
