// The free-space test as the window shows it: the command that starts it, and
// the engine's events turned into the file name, the step, the two bars and
// the error lines.
#include <QDialog>
#include <QLabel>

#include "engine/ExceptionText.h"
#include "engine/freespace/FreeSpaceEngine.h"
#include "shell/DisqueForm.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "shell/ProgramTexts.h"
#include "shell/ProgressBar.h"
#include "shell/ProgressScale.h"
#include "shell/TestForm.h"

void TTestForm::Action2Execute(QObject*) {
    ResetDisplay();
    if (DisqueForm->exec() != QDialog::Accepted) return;
    RestartRateInterval();
    TestFreeSpace(platform::DriveOf(DisqueForm->SelectedPath()));
}

void TTestForm::TestFreeSpace(const std::string& driveRoot) {
    TTestRun run(*this, TRunCommand::FreeSpace);
    FTempFileSize = 0;
    // With the check off (the default), the test writes and reads exactly as it always has.
    const engine::TFreeSpaceOptions options{ActionVerify->isChecked()};
    try {
        FEngine.Run([this, &driveRoot, options](engine::TTestObserver& observer) {
            engine::TFreeSpaceTest test(observer, FServices, options);
            test.Run(driveRoot);  // the result icon comes with its end, once the files are deleted
        });
    } catch (const std::exception& error) {
        // No thread for the test: it does not start.
        ReportError(engine::ExceptionText(error));
    }
}

void TTestForm::TempFileNamed(const std::string& fileName) {
    LabelStatusFree->setText(Text(platform::FormatText(texts::TempFileName, {fileName})));
}

void TTestForm::FillStarted(std::int64_t startingFree) { ProgressBarCreateTemp->SetMax(BarMaximum(startingFree)); }

void TTestForm::FillStoppedEarly(const engine::TEarlyStop&) {
    // The drive is proven to lose data: its verdict shows now, while what was
    // written is read back; the fill's bar stays where the fill stopped.
    ShowResult(static_cast<std::int32_t>(engine::TTestId::FreeSpace), false);
}

void TTestForm::ReadBackStarted(std::int64_t size) { ProgressBarVerifTemp->SetMax(BarMaximum(size)); }

void TTestForm::StepChanged(engine::TStep step) {
    switch (step) {
        case engine::TStep::InitialisingBuffer: LabelStatusFree2->setText(Text(texts::InitialisingBuffer)); break;
        case engine::TStep::CreatingTempFile: LabelStatusFree2->setText(Text(texts::CreatingTempFile)); break;
        case engine::TStep::TestingTempFile: LabelStatusFree2->setText(Text(texts::TestingTempFile)); break;
        case engine::TStep::VerifyingTempFile: LabelStatusFree2->setText(Text(texts::VerifyingTempFile)); break;
        case engine::TStep::ReadingFile:
        case engine::TStep::PreparingTestFile:
        case engine::TStep::Measuring:
        case engine::TStep::ScanningSurface: break;
    }
}

void TTestForm::ShowFillBlock(const engine::TBlockDone& block) {
    FTempFileSize = block.done;
    ProgressBarCreateTemp->SetPosition(ScaledPosition(block.done, block.total, ProgressBarCreateTemp->Max()));
}

void TTestForm::ShowReadBackBlock(const engine::TBlockDone& block) {
    ProgressBarVerifTemp->SetPosition(ScaledPosition(block.done, block.total, ProgressBarVerifTemp->Max()));
}
