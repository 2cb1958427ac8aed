// The controls of a run beside the three commands: the free-space test's
// option, stop, the report of the last run and quit; the time panel; and
// what a stopped test shows.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

#include "platform/PlatformTexts.h"
#include "shell/LineCopy.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportSave.h"
#include "shell/ReportText.h"
#include "shell/StatusBar.h"
#include "shell/TestForm.h"
#include "shell/VolumeFacts.h"
#include "shell/WindowAccessibility.h"

namespace {

QAction* NamedAction(std::string_view caption, const char* name, QObject* parent) {
    auto* action = new QAction(Text(caption), parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

void TTestForm::BuildRunControls(QMenu* fileMenu) {
    DeclareMainWindowRole();

    // Outside ActionManager, which is disabled while a test runs.
    ActionVerify = NamedAction(texts::VerifyAction, "ActionVerify", this);
    ActionVerify->setCheckable(true);
    ActionStop = NamedAction(texts::StopAction, "ActionStop", this);
    ActionStop->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionStop->setIconText(ActionStop->text());  // the button shows the caption and its access letter
    ActionReport = NamedAction(texts::ReportAction, "ActionReport", this);
    ActionReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionQuit = NamedAction(texts::QuitAction, "ActionQuit", this);
    ActionQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(ActionStop, &QAction::triggered, this, &TTestForm::StopTest);
    connect(ActionReport, &QAction::triggered, this, &TTestForm::SaveReport);
    connect(ActionQuit, &QAction::triggered, this, &QWidget::close);

    fileMenu->addAction(ActionVerify);
    fileMenu->addSeparator();
    fileMenu->addActions({ActionStop, ActionReport});
    fileMenu->addSeparator();
    fileMenu->addAction(ActionQuit);
    ActionToolBar->addAction(ActionStop);

    ActionCopy = MakeLinesCopyable(ListBoxErreur);
    UpdateRunControls();
}

void TTestForm::UpdateRunControls() {
    ActionVerify->setEnabled(!TestRunning());  // the option is the next test's
    ActionStop->setEnabled(TestRunning());
    ActionReport->setEnabled(!TestRunning() && FRunLog.HasFinishedRun());
}

void TTestForm::StopTest() {
    if (!TestRunning()) return;
    FTestStopRequested = true;
    // Said at once: the engine may be held by a read that takes long to return.
    ShowTimes(true);
}

void TTestForm::TestStarted(engine::TTestId test, const std::string& folderOrDrive) {
    if (test == engine::TTestId::FileAnalysis) FFilesTried = 0;
    FRunLog.TestStarted(test, folderOrDrive, VolumeFactsOf(folderOrDrive), FTotalRead, EventTick());
    ShowTimes(true);
}

void TTestForm::SpeedInterval(const engine::TSpeedInterval& interval) { FRunLog.SpeedInterval(interval); }

void TTestForm::ShowTimes(bool now, std::uint32_t tick) {
    if (!now && static_cast<std::uint32_t>(tick - FTimesShown) < 1000u) return;
    FTimesShown = tick;
    const std::string times = FRunLog.TimeText(tick);
    const bool stopping = TestRunning() && (FStopRequested || FTestStopRequested);
    StatusBar->SetPanelText(0, Text(stopping ? platform::FormatText(texts::Stopping, {times}) : times));
}

void TTestForm::ShowStopped(engine::TTestId test) {
    if (test == engine::TTestId::FileAnalysis) {
        LabelStatusFichier->SetCaption(Text(texts::TestStopped));
        FFolderShown.clear();  // the folder line is no longer shown
    } else {
        LabelStatusFree2->setText(Text(texts::TestStopped));
    }
}

QString TTestForm::DefaultReportPath() const { return ::DefaultReportPath(ReportFileName(FRunLog.Record())); }

void TTestForm::SaveReport() {
    if (!ActionReport->isEnabled()) return;
    const QString path = AskReportPath(this, ReportFileName(FRunLog.Record()));
    if (!path.isEmpty()) SaveReportTo(path);
}

bool TTestForm::SaveReportTo(const QString& path) {
    if (const std::string why = SaveReportFile(path, ReportText(FRunLog.Record())); !why.empty()) {
        ReportError(why);
        return false;
    }
    // Beside it, under its name, what the tools keep of the run (the speed graph: its picture and figures).
    for (const std::unique_ptr<TTool>& tool : FTools) {
        if (const std::string why = tool->SaveBesideReport(FRunLog.Record(), path); !why.empty()) {
            ReportError(why);
            return false;
        }
    }
    return true;
}
