#include "shell/TestForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include "engine/SummaryLine.h"
#include "platform/PlatformTexts.h"
#include "shell/AboutBox.h"
#include "shell/ActionBarColour.h"
#include "shell/Bevel.h"
#include "shell/LiveLabel.h"
#include "shell/ProgramTexts.h"
#include "shell/ProgressBar.h"
#include "shell/StatusBar.h"
#include "shell/WindowAccessibility.h"
#include "shell/WindowPlacement.h"
#include "utils/VisibleText.h"

TTestForm* TestForm = nullptr;

namespace {

constexpr int ClientWidth = 632;
constexpr int ClientHeight = 446;

QFont PixelFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label that grows with its text: it gets the room up to the next control,
// so a longer text is cut there and never runs over it.
QLabel* GrowingLabel(QWidget* parent, const char* name, int x, int y, int room) {
    auto* label = Named(new QLabel(parent), name);
    label->setGeometry(x, y, room, 13);
    return label;
}

}  // namespace

TTestForm::TTestForm(const platform::SystemServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FServices(services) {
    setObjectName(QStringLiteral("TestForm"));
    BuildLayout();
    FTimesTimer.setInterval(1000);
    connect(&FTimesTimer, &QTimer::timeout, this, [this] { ShowTimes(false); });
    FormCreate(this);
}

TTestForm::~TTestForm() = default;

void TTestForm::BuildLayout() {
    DeclareMainWindowRole();  // before any control: a screen reader may ask for one as soon as it is made
    setWindowTitle(Text(texts::MainCaption));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));

    ActionManager = Named(new QActionGroup(this), "ActionManager");
    ActionManager->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    Action1 = Named(new QAction(Text(texts::Action1Caption), ActionManager), "Action1");
    Action2 = Named(new QAction(Text(texts::Action2Caption), ActionManager), "Action2");
    Action3 = Named(new QAction(Text(texts::Action3Caption), ActionManager), "Action3");
    connect(Action1, &QAction::triggered, this, [this] { Action1Execute(Action1); });
    connect(Action2, &QAction::triggered, this, [this] { Action2Execute(Action2); });
    connect(Action3, &QAction::triggered, this, [this] { Action3Execute(Action3); });

    ActionMainMenuBar = Named(new QMenuBar(this), "ActionMainMenuBar");
    ActionMainMenuBar->setNativeMenuBar(false);
    ActionMainMenuBar->setWindowTitle(Text(texts::MenuBarCaption));
    ActionMainMenuBar->setAccessibleName(Text(texts::A11yMenuBar));  // its title is an internal name
    ActionMainMenuBar->setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    ActionMainMenuBar->setGeometry(0, 0, ClientWidth, 24);
    ColourActionBar(ActionMainMenuBar);
    QMenu* fileMenu = ActionMainMenuBar->addMenu(Text(texts::FileMenu));
    fileMenu->addActions({Action1, Action2, Action3});
    FFileMenu = fileMenu;
    // Outside ActionManager: the box can be opened while a test runs.
    QMenu* helpMenu = ActionMainMenuBar->addMenu(Text(texts::HelpMenu));
    FHelpMenu = helpMenu->menuAction();
    helpMenu->addAction(Text(texts::AboutAction), this, [this] { OpenAboutBox(this); });

    ActionToolBar = Named(new QToolBar(this), "ActionToolBar");
    ActionToolBar->setWindowTitle(Text(texts::ToolBarCaption));
    ActionToolBar->setAccessibleName(Text(texts::A11yToolBar));
    ActionToolBar->setMovable(false);
    ActionToolBar->setFloatable(false);
    ActionToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ActionToolBar->setGeometry(0, 24, ClientWidth, 23);
    ColourActionBar(ActionToolBar);
    // The button shows the whole caption; by default it would drop the "...".
    Action3->setIconText(Action3->text());
    ActionToolBar->addAction(Action3);

    // The file-analysis group.
    ImageTest1 = Named(new QLabel(this), "ImageTest1");
    ImageTest1->setGeometry(8, 56, 16, 16);
    ImageTest1->setAccessibleName(Text(texts::A11yFileAnalysisResult));
    Label1 = GrowingLabel(this, "Label1", 32, 56, 200);
    Label1->setText(Text(texts::FileAnalysisTitle));
    Bevel1 = Named(new TBevel(TBevel::Shape::Box, this), "Bevel1");
    Bevel1->setGeometry(32, 80, 593, 121);
    LabelStatusFichier = Named(new TLiveLabel(this), "LabelStatusFichier");
    LabelStatusFichier->setGeometry(40, 88, 577, 13);
    LabelStatusFichier->setText(Text(texts::LayoutCurrentFolder));
    LabelStatusSize = Named(new TLiveLabel(this), "LabelStatusSize");
    LabelStatusSize->setGeometry(40, 112, 577, 13);
    LabelStatusSize->setText(Text(texts::LayoutBytesRead));
    ProgressBarRecurse = Named(new TProgressBar(this), "ProgressBarRecurse");
    ProgressBarRecurse->setGeometry(40, 136, 569, 17);
    ProgressBarRecurse->setAccessibleName(Text(texts::A11yFilesProgress));
    ProgressBarFile = Named(new TProgressBar(this), "ProgressBarFile");
    ProgressBarFile->setGeometry(40, 168, 569, 17);
    ProgressBarFile->setAccessibleName(Text(texts::A11yFileProgress));

    // The free-space group.
    ImageTest2 = Named(new QLabel(this), "ImageTest2");
    ImageTest2->setGeometry(8, 208, 16, 16);
    ImageTest2->setAccessibleName(Text(texts::A11yFreeSpaceResult));
    Label4 = GrowingLabel(this, "Label4", 32, 208, 200);
    Label4->setText(Text(texts::FreeSpaceTitle));
    Bevel2 = Named(new TBevel(TBevel::Shape::Box, this), "Bevel2");
    Bevel2->setGeometry(32, 232, 593, 97);
    LabelStatusFree = GrowingLabel(this, "LabelStatusFree", 40, 240, 312 - 40 - 2);
    LabelStatusFree->setText(Text(texts::LayoutTempFileName));
    Bevel3 = Named(new TBevel(TBevel::Shape::LeftLine, this), "Bevel3");
    Bevel3->setGeometry(312, 240, 9, 17);
    LabelStatusFree2 = GrowingLabel(this, "LabelStatusFree2", 320, 240, 617 - 320);
    LabelStatusFree2->setText(Text(texts::LayoutStepUnderWay));
    ProgressBarCreateTemp = Named(new TProgressBar(this), "ProgressBarCreateTemp");
    ProgressBarCreateTemp->setGeometry(40, 264, 569, 17);
    ProgressBarCreateTemp->setAccessibleName(Text(texts::A11yFillProgress));
    ProgressBarVerifTemp = Named(new TProgressBar(this), "ProgressBarVerifTemp");
    ProgressBarVerifTemp->setGeometry(40, 296, 569, 17);
    ProgressBarVerifTemp->setAccessibleName(Text(texts::A11yReadBackProgress));

    ListBoxErreur = Named(new QListWidget(this), "ListBoxErreur");
    ListBoxErreur->setGeometry(0, 336, ClientWidth, 91);
    ListBoxErreur->setUniformItemSizes(true);
    ListBoxErreur->setAccessibleName(Text(texts::A11yErrorList));

    StatusBar = Named(new TStatusBar(this), "StatusBar");
    StatusBar->setGeometry(0, 427, ClientWidth, 19);

    BuildRunControls(fileMenu);

    // Once every control is made: where the window cannot fit the screen, they scroll.
    KeepWithinScreen(*this, QPoint(247, 179));
}

void TTestForm::FormCreate(QObject*) { ResetDisplay(); }

void TTestForm::AddTool(std::unique_ptr<TTool> tool) {
    // Its commands after the three, before the free-space test's option.
    FFileMenu->insertActions(ActionVerify, tool->FileEntries());
    if (const QList<QAction*> entries = tool->ViewEntries(); !entries.isEmpty()) {
        if (FViewMenu == nullptr) {
            FViewMenu = new QMenu(Text(texts::ViewMenu), ActionMainMenuBar);
            ActionMainMenuBar->insertMenu(FHelpMenu, FViewMenu);
        }
        FViewMenu->addActions(entries);
    }
    // After the stop button: where the tool bar cannot show every caption
    // (wider fonts), a tool's button goes to its overflow, never the stop.
    if (QAction* button = tool->ToolBarEntry()) ActionToolBar->addAction(button);
    FTools.push_back(std::move(tool));
}

bool TTestForm::EndTools() {
    bool running = false;
    for (const std::unique_ptr<TTool>& tool : FTools) running = tool->EndForQuit() || running;
    return running;
}

void TTestForm::ToolEnded() {
    // Later, never from inside the close of a tool's window or of this one.
    QTimer::singleShot(0, this, [this] {
        if (FStopRequested && !TestRunning()) close();
    });
}

void TTestForm::ResetDisplay() {
    FFolderShown.clear();
    for (QLabel* image : {ImageTest1, ImageTest2}) {
        image->clear();
        image->setToolTip(QString());
        image->setAccessibleDescription(Text(texts::A11yNoResult));
    }
    for (TProgressBar* bar : {ProgressBarRecurse, ProgressBarFile, ProgressBarCreateTemp, ProgressBarVerifTemp})
        bar->SetPosition(0);
    LabelStatusFichier->setText(Text(texts::NotYetRun));
    LabelStatusFree->setText(Text(texts::NotYetRun));
    LabelStatusSize->clear();
    LabelStatusFree2->clear();
    ListBoxErreur->clear();
    FTotalRead = 0;
    FRateBytes = 0;
    FRateTick = FServices.TickCount();
}

void TTestForm::ShowResult(std::int32_t test, bool outcome) {
    QLabel* image = test == 0 ? ImageTest1 : test == 1 ? ImageTest2 : nullptr;
    if (image == nullptr) return;
    QPixmap picture = image->pixmap();
    ImageListVF.Draw(picture, outcome ? 1 : 0);
    image->setPixmap(picture);
    image->setAccessibleDescription(Text(outcome ? texts::A11ySuccess : texts::A11yFailure));
}

void TTestForm::AddErrorLine(std::string_view context, std::string_view message) {
    // A file name's control characters shown escaped: one visible line per error.
    ListBoxErreur->addItem(Text(VisibleText(platform::FormatText(texts::ErrorLine, {context, message}))));
}

void TTestForm::BlockDone(const engine::TBlockDone& block) {
    UpdateThroughput(BlockSize);  // the full block, also after a shorter last one
    switch (block.step) {
        case engine::TStep::ReadingFile: ShowFileBlock(block); break;
        case engine::TStep::CreatingTempFile: ShowFillBlock(block); break;
        case engine::TStep::TestingTempFile:
        case engine::TStep::VerifyingTempFile: ShowReadBackBlock(block); break;
        case engine::TStep::InitialisingBuffer:
        case engine::TStep::PreparingTestFile:
        case engine::TStep::Measuring:
        case engine::TStep::ScanningSurface: break;  // the surface scan and the benchmark have windows of their own
    }
    // The record measures the step by the engine's clock; the panel tells the time gone by now.
    FRunLog.BlockDone(block, EventTick());
    ShowTimes(false);
}

void TTestForm::ErrorLine(std::string_view context, std::string_view message) {
    AddErrorLine(context, message);
    // The report holds the line as the list shows it: a name cannot forge a line of it.
    FRunLog.ErrorLine(VisibleText(platform::FormatText(texts::ErrorLine, {context, message})));
}

void TTestForm::NoticeLine(std::string_view context, std::string_view message) {
    // In the list and the report beside the error lines, marked as information.
    const std::string line = platform::FormatText(texts::NoticeLine, {context, message});
    ListBoxErreur->addItem(Text(line));
    FRunLog.ErrorLine(line);
}

void TTestForm::TestEnded(engine::TTestId test, engine::TOutcome outcome) {
    ShowBytesRead();  // the last block's counts, exact at the end
    FRunLog.TestEnded(test, outcome, EventTick());
    // A test stopped on request shows no verdict: the drive did not fail.
    if (outcome == engine::TOutcome::Stopped) {
        ShowStopped(test);
        return;
    }
    ShowResult(static_cast<std::int32_t>(test), outcome == engine::TOutcome::Passed);
    // The icon also says what it stands for, in the words of the command line's summary.
    if (FRunLog.Record().tests.empty()) return;
    const TTestRecord& record = FRunLog.Record().tests.back();
    const QString summary = Text(engine::SummaryLine(test, outcome,
                                                     {record.filesTried, record.bytesRead, record.bytesWritten,
                                                      record.durationMs, record.speeds.write.Slowest()}));
    QLabel* image = test == engine::TTestId::FileAnalysis ? ImageTest1 : ImageTest2;
    image->setToolTip(summary);
    image->setAccessibleDescription(image->accessibleDescription() + QStringLiteral(" — ") + summary);
}

TTestForm::TTestRun::TTestRun(TTestForm& form, TRunCommand command) : FForm(form) { FForm.BeginTest(command); }

TTestForm::TTestRun::~TTestRun() { FForm.EndTest(); }

void TTestForm::BeginTest(TRunCommand command) {
    if (FRunningTests++ > 0) return;  // a part of the disk test
    ActionManager->setEnabled(false);
    FTestStopRequested = false;
    FTimesTimer.start();
    const QDateTime now = QDateTime::currentDateTime();
    FRunLog.BeginRun(command, FServices.TickCount(), now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString(),
                     now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString());
    UpdateRunControls();
}

void TTestForm::RestartRateInterval() {
    FRateBytes = 0;
    FRateTick = FServices.TickCount();
}

void TTestForm::EndTest() {
    if (--FRunningTests > 0) return;
    FTimesTimer.stop();
    LabelStatusFichier->Flush();
    LabelStatusSize->Flush();
    ActionManager->setEnabled(true);
    // The run ends when its last test returned, however late the window learnt of it.
    FRunLog.EndRun(FEngine.EndTick().value_or(FServices.TickCount()));
    ShowTimes(true);
    FTestStopRequested = false;
    UpdateRunControls();
    if (FStopRequested) close();
}

void TTestForm::closeEvent(QCloseEvent* event) {
    // A tool's child ends first (the device tools: a probe puts the content back), within its patience.
    const bool toolsRunning = EndTools();
    if (TestRunning() || toolsRunning) {
        // The test stops at its next block and removes its file; its end, and the tools', close the window.
        FStopRequested = true;
        ShowTimes(true);
        event->ignore();
        return;
    }
    event->accept();
}

void TTestForm::RequestStop() {
    FStopRequested = true;
    if (TestRunning()) {
        EndTools();  // at once, beside the test
        ShowTimes(true);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    close();
}

void TTestForm::ReportError(std::string_view message) {
    QMessageBox::critical(this, Text(texts::MainCaption), Text(message));
}
