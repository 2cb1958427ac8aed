/*
 * Follows one run of the disktest child, from its launch to the report the user may save. The
 * constructor builds the widgets and connects the runner's signals; Start notes the time and
 * launches the child. An output line that parses as an event goes to Show, which updates the
 * cells, the record and the labels, and Ended settles the final texts from what has arrived by
 * then. FBegan, FRefused, FStopRequested and FMessageShown decide which text may replace another.
 * For a restore, SetJournal comes before Start, because Ended looks for that file.
 */
#include "capacityprobe/ProbeWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "capacityprobe/ProbeEvent.h"
#include "capacityprobe/ProbeMap.h"
#include "capacityprobe/ProbeWindowTexts.h"
#include "engine/EventSchema.h"
#include "platform/PlatformTexts.h"
#include "shell/ImageList.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportSave.h"
#include "devicetools/DeviceRunEnd.h"
#include "devicetools/DeviceRunner.h"
#include "devicetools/DeviceTexts.h"
#include "devicetools/HealthLine.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"
#include "utils/TimeLeft.h"

namespace {

// The fields are filled by position, so their order must follow TDeviceCommand. Both modes share
// the Capacity test code and the patience; the switch and the two texts about rights differ.
TDeviceCommand ProbeCommand(TProbeWindow::TMode mode) {
    const bool restore = mode == TProbeWindow::TMode::Restore;
    return {restore ? QStringLiteral("--restaurer") : QStringLiteral("--capacite"),
            QString::fromStdString(std::string(engine::events::Code(engine::TTestId::Capacity))),
            true,
            TProbeWindow::StopPatienceMs,
            restore ? texts::RestoreNeedsRights : texts::ProbeNeedsRights,
            restore ? texts::RestoreNeedsAdministrator : texts::ProbeNeedsAdministrator,
            texts::ProbeChildFailed,
            {},
            {}};
}

// A screen reader meets the probe's window as a window with its title.
QAccessibleInterface* ProbeWindowInterface(const QString& className, QObject* object) {
    // The string must equal the name in the class's meta-object. A null answer lets Qt go on to
    // its other factories, and the widget test makes the cast below valid.
    if (className != QLatin1String("TProbeWindow") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// The local static runs its lambda on the first call only, so opening several windows installs one
// factory.
void DeclareProbeWindowRole() {
    static const bool declared = [] {
        QAccessible::installFactory(ProbeWindowInterface);
        return true;
    }();
    (void)declared;
}

QPushButton* Button(std::string_view caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// A code that is no known phase comes back unchanged. ShowStep depends on it: Ended and
// ShowRefusal hand over finished French texts such as "Terminée", which must pass through as they
// are.
QString StepName(const QString& step) {
    const std::optional<engine::TProbePhase> phase = engine::events::FromCode<engine::TProbePhase>(step.toStdString());
    if (!phase) return step;
    switch (*phase) {
        case engine::TProbePhase::RestoringEarlier: return Text(texts::ProbeStepRestoreEarlier);
        case engine::TProbePhase::Saving: return Text(texts::ProbeStepSave);
        case engine::TProbePhase::Writing: return Text(texts::ProbeStepWrite);
        case engine::TProbePhase::Reading: return Text(texts::ProbeStepRead);
        case engine::TProbePhase::Restoring: return Text(texts::ProbeStepRestore);
    }
    return step;
}

QString PhaseCode(engine::TProbePhase phase) { return QString::fromStdString(std::string(engine::events::Code(phase))); }

}  // namespace

TProbeWindow::TProbeWindow(TMode mode, const QString& device, const QString& description, const QString& program,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), FMode(mode), FRunner(new TDeviceRunner(ProbeCommand(mode), program, this)) {
    // Comes before the accessible name is set: Qt keeps the interface it first makes for an
    // object, and one made without the factory would not have the window role.
    DeclareProbeWindowRole();
    const bool restore = mode == TMode::Restore;
    setObjectName(QStringLiteral("ProbeWindow"));
    const QString caption =
        Formatted(restore ? texts::RestoreWindowCaption : texts::ProbeWindowCaption, {device.toStdString()});
    setWindowTitle(caption);
    setAccessibleName(caption);
    // These fields hold for the whole run. Start reads the path back from FRecord.device, so it
    // must be filled here first.
    FRecord.restore = restore;
    FRecord.device = device.toStdString();
    FRecord.description = description.toStdString();

    DeviceLabel = new QLabel(description.isEmpty() ? device
                                                   : Formatted(texts::DeviceLine,
                                                               {device.toStdString(), description.toStdString()}),
                             this);
    DeviceLabel->setObjectName(QStringLiteral("DeviceLabel"));
    HealthLabel = new QLabel(this);
    HealthLabel->setObjectName(QStringLiteral("HealthLabel"));
    HealthLabel->setAccessibleName(Text(texts::A11yDeviceHealth));
    HealthLabel->setWordWrap(true);
    FHealth = new THealthLine(program, *HealthLabel, this);
    connect(FHealth, &THealthLine::Shown, this, [this](const QString& line) { FRecord.healthLine = line.toStdString(); });
    StepLabel = new QLabel(this);
    StepLabel->setObjectName(QStringLiteral("StepLabel"));
    StepLabel->setAccessibleDescription(Text(texts::A11yProbeStep));
    // The map refers to FCells and is not told when they change, so code that alters the cells
    // calls Map->update() afterwards, and DescribeMap for the text.
    Map = new TProbeMap(FCells, this);
    Map->setObjectName(QStringLiteral("ProbeMap"));
    Legend = MakeProbeLegend(this);
    ResultIcon = new QLabel(this);
    ResultIcon->setObjectName(QStringLiteral("ResultIcon"));
    ResultIcon->setFixedSize(TImageList::ImageSize, TImageList::ImageSize);
    ResultIcon->setAccessibleName(Text(texts::A11yProbeResult));
    ResultIcon->setAccessibleDescription(Text(texts::A11yNoResult));
    SummaryLabel = new QLabel(Text(restore ? texts::RestoreStarting : texts::ProbeStarting), this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SummaryLabel->setAccessibleDescription(Text(texts::A11yDeviceSummary));
    LineList = new QListWidget(this);
    LineList->setObjectName(QStringLiteral("LineList"));
    LineList->setAccessibleName(Text(texts::A11yProbeLines));
    LineList->setWordWrap(true);
    TimesLabel = new QLabel(this);
    TimesLabel->setObjectName(QStringLiteral("TimesLabel"));
    TimesLabel->setAccessibleDescription(Text(texts::A11yProbeTimes));

    StopButton = Button(texts::ProbeStopAction, "StopButton", this);
    ReportButton = Button(texts::ProbeReportAction, "ReportButton", this);
    CloseButton = Button(texts::ProbeCloseAction, "CloseButton", this);
    ActionStop = new QAction(this);
    ActionStop->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionReport = new QAction(this);
    ActionReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addActions({ActionStop, ActionReport});
    // The buttons only trigger the actions, so a click and a shortcut take the same path, and an
    // action disabled in UpdateControls stops both.
    connect(StopButton, &QPushButton::clicked, ActionStop, &QAction::trigger);
    connect(ReportButton, &QPushButton::clicked, ActionReport, &QAction::trigger);
    // The first callback puts the window in its stopping state: from then on ShowUnderWay leaves
    // the stopping text alone and UpdateControls keeps the stop button off. The flag is not reset,
    // as a window shows one run.
    FRunEnd = new TDeviceRunEnd(
        *this, *FRunner,
        [this] {
            FStopRequested = true;
            SummaryLabel->setText(Text(texts::ProbeStopping));
            UpdateControls();
        },
        [this] { return FMode != TMode::Restore; });  // a restore runs to its end
    connect(ActionStop, &QAction::triggered, this, [this] { FRunEnd->Stop(); });
    connect(ActionReport, &QAction::triggered, this, &TProbeWindow::SaveReport);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* result = new QHBoxLayout;
    result->addWidget(ResultIcon, 0, Qt::AlignTop);
    result->addWidget(SummaryLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TimesLabel, 1);
    buttons->addWidget(StopButton);
    buttons->addWidget(ReportButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabel);
    layout->addWidget(HealthLabel);
    layout->addWidget(StepLabel);
    layout->addWidget(Map, 3);
    layout->addWidget(Legend);
    layout->addLayout(result);
    layout->addWidget(LineList, 1);
    layout->addLayout(buttons);
    // A restore writes back what a journal holds: it has no places to show.
    Map->setVisible(!restore);
    Legend->setVisible(!restore);
    resize(720, restore ? 360 : 620);

    FTick.setInterval(1000);
    connect(&FTick, &QTimer::timeout, this, &TProbeWindow::UpdateTimes);
    connect(FRunner, &TDeviceRunner::Line, this, [this](const QByteArray& line) {
        // A line that gives no event is dropped, and nothing on the window changes.
        if (const std::optional<TProbeEvent> event = ParseProbeEvent(line)) Show(*event);
    });
    connect(FRunner, &TDeviceRunner::NeedsRights, this,
            [this](const QString& message) { ShowRefusal(Text(texts::ProbeRightsCaption), message); });
    connect(FRunner, &TDeviceRunner::Refused, this,
            [this](const QString& message) { ShowRefusal(Text(texts::ProbeRefusedCaption), message); });
    connect(FRunner, &TDeviceRunner::StopOverdue, this, [this] {
        // The patience is told in whole minutes: 120000 / 60000 gives 2. The division truncates,
        // so a patience of 90000 ms would be told as 1.
        AddLine(Formatted(texts::ProbeStopOverdue, {std::to_string(StopPatienceMs / 60000),
                                                    QDir::toNativeSeparators(FJournal).toStdString(),
                                                    RestoreCommand().toStdString()}));
    });
    connect(FRunner, &TDeviceRunner::Ended, this, &TProbeWindow::Ended);
    // Puts the window in its state before Start: the map described with no place probed, stop and
    // report disabled.
    DescribeMap();
    UpdateControls();
}

TProbeWindow::~TProbeWindow() {
    disconnect(FRunner, nullptr, this, nullptr);  // the window no longer shows what the end brings
    disconnect(FRunner, nullptr, FRunEnd, nullptr);
    // Comes after both disconnects, so that the end of the child calls no slot of a window being
    // destroyed. FRunner is a child object and still exists here; the QWidget destructor deletes
    // it later.
    FRunner->StopAndWait();
}

bool TProbeWindow::Running() const { return FRunner->Running(); }

void TProbeWindow::Start(bool asAdministrator) {
    // One reading of the clock serves both forms, so the report and its file name agree:
    // "12/05/2024 14:03:27" goes with "2024-05-12-140327".
    const QDateTime now = QDateTime::currentDateTime();
    FRecord.startedAt = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    FRecord.startedStamp = now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
    // The flag and the clock are set before the runner starts: a signal sent during its Start
    // would reach slots that read both.
    FStarted = true;
    FClock.start();
    FRunner->Start(QString::fromStdString(FRecord.device), asAdministrator);
    // Only a probe asks for the device's health. A restore's record keeps an empty health line,
    // and its report leaves that line out.
    if (FMode == TMode::Probe) FHealth->Read(QString::fromStdString(FRecord.device));
    // A start that was refused leaves no child to time, and the tick would then run on with no
    // Ended to stop it.
    if (Running()) FTick.start();
    UpdateTimes();
    UpdateControls();
}

// How the user restores the device from a terminal: as root when the child was (its journal is root's).
QString TProbeWindow::RestoreCommand() const {
#ifdef Q_OS_WIN
    // Windows gets the command without sudo.
    const bool asRoot = false;
#else
    const bool asRoot = FRunner->Elevated();
#endif
    return Formatted(asRoot ? texts::ProbeRestoreCommandAsRoot : texts::ProbeRestoreCommand, {FRecord.device});
}

void TProbeWindow::Show(const TProbeEvent& event) {
    switch (event.kind) {
        case TProbeEventKind::TestStarted: {
            FBegan = true;
            FJournal = event.journal;
            // Kept for the rounds planned later: MarkPlanned needs the length of a place, and it
            // is this one that is handed over.
            FPlaceBytes = event.placeBytes;
            FCells.Reset(event.size, {}, event.placeBytes);
            DescribeMap();
            Map->update();
            break;
        }
        case TProbeEventKind::RoundPlanned:
            // The round's places, as the probe tells them, are not yet probed until they read back.
            FCells.MarkPlanned(event.plan, FPlaceBytes);
            DescribeMap();
            Map->update();
            break;
        case TProbeEventKind::Step:
            FBegan = true;  // a restore begins with its step: it says no start of its own
            ShowStep(event.step, 1);
            ShowUnderWay(event.step);
            break;
        case TProbeEventKind::Probe:
            FCells.Mark(event.offset, event.length, event.state);
            // Counted as the places come in, so a run cut off before its summary still has a
            // number. The summary's own count replaces it.
            ++FRecord.places;
            // In round 1 the label stays at the step last announced. From round 2 on the places
            // themselves bring the round, and the label becomes "Relecture (tour 2)".
            if (event.round > 1) ShowStep(PhaseCode(engine::TProbePhase::Reading), event.round);
            DescribeMap();
            Map->update();
            break;
        case TProbeEventKind::Error:
        case TProbeEventKind::Notice:
            AddLine(event.line);
            break;
        case TProbeEventKind::Summary:
            FRecord.result = event.result.toStdString();
            FRecord.verdict = event.verdict.toStdString();
            FRecord.realCapacity = event.realCapacity;
            FRecord.claimed = event.claimed;
            FRecord.lastGoodSector = event.lastGoodSector;
            FRecord.places = event.places;
            // Seconds become milliseconds and the rest is cut off: 12.3456 s is kept as 12345.
            FRecord.durationMs = static_cast<std::int64_t>(event.seconds * 1000);
            FRecord.summary = event.text.toStdString();
            SummaryLabel->setText(event.text);
            // Must follow the lines above: the icon is chosen from FRecord.result and described
            // with FRecord.summary.
            ShowResult();
            break;
    }
}

void TProbeWindow::ShowStep(const QString& step, int round) {
    QString name = StepName(step);
    if (round > 1) name = Formatted(texts::ProbeStepRound, {name.toStdString(), std::to_string(round)});
    // Each place of a later round calls this again with the same name, and the label is then left
    // alone. The round is part of the name, so moving from round 2 to round 3 does change it.
    if (name == FStep) return;
    FStep = name;
    StepLabel->setText(Formatted(texts::ProbeStepLine, {name.toStdString()}));
}

void TProbeWindow::ShowUnderWay(const QString& step) {
    // A result, a stop's own line or a message says more; none is replaced.
    if (!FRecord.result.empty() || FStopRequested || FMessageShown) return;
    // Two phases write content back: one for this run, one for an earlier probe that was
    // interrupted. Both get the same line.
    const bool restoring =
        step == PhaseCode(engine::TProbePhase::Restoring) || step == PhaseCode(engine::TProbePhase::RestoringEarlier);
    SummaryLabel->setText(Text(restoring ? texts::ProbeRestoring : texts::ProbeUnderWay));
}

void TProbeWindow::ShowRefusal(const QString& caption, const QString& message) {
    // A refusal after the run began leaves the step label alone. Before that, FRefused also makes
    // Ended say "refusée" and not merely "Non commencée".
    if (!FBegan) {
        FRefused = true;
        ShowStep(Text(texts::ProbeStepRefused), 1);
    }
    ShowMessage(caption, message);
}

// The icon of the main window's results: a tick for a sound device (or a restore done), a cross otherwise.
void TProbeWindow::ShowResult() {
    const bool passed = FRecord.result == engine::events::Code(engine::TOutcome::Passed);
    // A run that was stopped or not started is neither a success nor a failure: the icon is
    // cleared, not crossed.
    if (!passed && FRecord.result != engine::events::Code(engine::TOutcome::Failed)) {
        ResultIcon->clear();
        ResultIcon->setAccessibleDescription(Text(texts::A11yNoResult));
        return;
    }
    QPixmap picture;
    // Picture 1 is the tick and picture 0 the cross.
    TImageList().Draw(picture, passed ? 1 : 0);
    ResultIcon->setPixmap(picture);
    ResultIcon->setAccessibleDescription(Text(passed ? texts::A11ySuccess : texts::A11yFailure) + QStringLiteral(" — ") +
                                         QString::fromStdString(FRecord.summary));
}

void TProbeWindow::AddLine(const QString& line) {
    LineList->addItem(line);
    LineList->scrollToBottom();
    // The record takes each line the list shows, in the same order, so the report repeats what the
    // user saw.
    FRecord.lines.push_back(line.toStdString());
}

// What the map shows, as text for a screen reader.
void TProbeWindow::DescribeMap() {
    // The tally is indexed by the enumerator's value. The arguments below must keep the order of
    // the %s in ProbeMapDescription, or a count would be read out under another state's name.
    const auto tally = FCells.Tally();
    const auto count = [&](TProbeCellState state) { return std::to_string(tally[static_cast<std::size_t>(state)]); };
    Map->setAccessibleDescription(Formatted(
        texts::ProbeMapDescription,
        {std::to_string(FCells.Count()), FormatByteSize(FCells.CellBytes()), count(TProbeCellState::Kept),
         count(TProbeCellState::Overwritten), count(TProbeCellState::Lost), count(TProbeCellState::Unreadable),
         count(TProbeCellState::NotYetProbed), count(TProbeCellState::NoPlace)}));
}

void TProbeWindow::UpdateTimes() {
    // An elapsed timer that was not started has no meaningful value to show.
    if (!FStarted) return;
    const std::int64_t elapsed = FClock.elapsed();
    // The empty braces give no estimate of the time left. Once the child has ended, only the
    // duration is shown.
    TimesLabel->setText(Text(Running() ? FormatElapsedAndLeft(elapsed, {}) : FormatRunDuration(elapsed)));
}

void TProbeWindow::ShowMessage(const QString& caption, const QString& message) {
    // Tells ShowUnderWay and Ended that the summary line now holds this message, which they must
    // not replace with a text of their own.
    FMessageShown = true;
    SummaryLabel->setText(message);
    // open() returns at once, so the child's lines are still handled while the box is up. The box
    // deletes itself when closed, and no pointer to it is kept.
    auto* box = new QMessageBox(QMessageBox::Warning, caption, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ProbeMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit MessageShown(message);
    UpdateControls();
}

void TProbeWindow::Ended(int exitCode) {
    FTick.stop();
    UpdateTimes();
    // The duration told by the child replaces the window's own clock, which also counts the
    // launch. With none told it is 0, and the clock's value stays.
    if (FRecord.durationMs > 0) TimesLabel->setText(Text(FormatRunDuration(FRecord.durationMs)));
    // A probe that never began did not end: it was refused (the device in use, no journal to restore,
    // the rights), or its child ended first.
    const bool refused = FRefused || FRecord.result == "not_started";
    // A "not_started" summary outweighs FBegan: if a step was announced and the summary then says
    // so, the label reads "Non commencée (refusée)", not "Terminée".
    const bool began = FBegan && FRecord.result != "not_started";
    ShowStep(Text(began ? texts::ProbeStepEnded : refused ? texts::ProbeStepRefused : texts::ProbeStepNotStarted), 1);
    // Without its summary (killed, or its output closed under pkexec), the journal tells: the probe
    // deletes it last, once the content is back and read back as it was.
    if (FRecord.result.empty() && !FMessageShown) {
        // Only a journal whose path is known can prove a restore by its absence. With an empty
        // path nothing is proved, and the exit code is shown instead.
        const bool restored = !FJournal.isEmpty() && !QFileInfo::exists(FJournal);
        SummaryLabel->setText(restored ? Formatted(texts::ProbeRestoredSilently, {FRecord.device})
                                       : Formatted(texts::ProbeChildEnded, {std::to_string(exitCode)}));
        if (!FJournal.isEmpty() && !restored)
            AddLine(Formatted(texts::ProbeJournalLeft, {FRecord.device, QDir::toNativeSeparators(FJournal).toStdString(),
                                                        RestoreCommand().toStdString()}));
        // Filling the summary is what lets UpdateControls offer the report. A run without a
        // summary whose journal remains gets no report.
        if (restored) FRecord.summary = SummaryLabel->text().toStdString();
    }
    UpdateControls();
    emit Finished();
    // Comes last, when the labels, the buttons and the listeners of Finished are up to date, so
    // that a close waiting for the end finds the window settled.
    FRunEnd->Ended();
}

void TProbeWindow::UpdateControls() {
    const bool running = Running();
    // A restore cannot be stopped from here, and a probe is asked to stop only once.
    StopButton->setEnabled(running && FMode == TMode::Probe && !FStopRequested);
    ActionStop->setEnabled(StopButton->isEnabled());
    // The report needs a run that is over and a summary to print; before that the record is still
    // being filled.
    ReportButton->setEnabled(FStarted && !running && !FRecord.summary.empty());
    ActionReport->setEnabled(ReportButton->isEnabled());
}

void TProbeWindow::SaveReport() {
    // Keeps to the button's condition even when this is reached by another way than the action.
    if (!ActionReport->isEnabled()) return;
    const QString path = AskReportPath(this, ProbeReportFileName(FRecord));
    // An empty path means that no file was chosen: nothing is written and nothing is said.
    if (!path.isEmpty()) SaveReportTo(path);
}

bool TProbeWindow::SaveReportTo(const QString& path) {
    // An empty answer means the file was written; otherwise it is the reason, shown in a box. The
    // text is made anew from the record, so the report can be saved more than once.
    const std::string why = SaveReportFile(path, ProbeReportText(FRecord));
    if (!why.empty()) ShowMessage(Text(texts::ReportDialogCaption), Text(why));
    return why.empty();
}

// Never leave the probe writing behind a closed window: it stops, puts the
// content back, and the window closes once it has ended.
void TProbeWindow::closeEvent(QCloseEvent* event) { FRunEnd->Close(event); }
