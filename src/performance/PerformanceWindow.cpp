/*
 * Lets the user choose a drive or a device and the settings, has a child process measure it, and
 * shows the figures as they come. Start resets FRecord and hands the command to FRunner; each line
 * the child writes is parsed and goes to Show, which updates both FRecord and the widgets. FRecord
 * is what the grid is drawn from and what the report is made of, so it must change before the
 * display does. Ended closes the run, and UpdateControls must follow each change of target or of
 * running state.
 */
#include "performance/PerformanceWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devicetools/DeviceDialog.h"
#include "devicetools/DeviceRunEnd.h"
#include "devicetools/DeviceRunner.h"
#include "devicetools/DeviceTexts.h"
#include "engine/EventSchema.h"
#include "performance/PerformanceTexts.h"
#include "platform/SystemCalls.h"
#include "shell/DisqueForm.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportSave.h"
#include "utils/FileTools.h"

namespace {

constexpr std::int64_t MiB = 1048576;
// The sizes offered; 1 Gio, as the usual tools take, unless the user chooses another.
constexpr std::int64_t OfferedSizes[] = {64 * MiB, 256 * MiB, 1024 * MiB, 4096 * MiB, 16384 * MiB};
// Must be one of the sizes offered above: otherwise SizeIndex finds nothing and the size box opens
// with no choice made.
constexpr std::int64_t DefaultSize = 1024 * MiB;
constexpr int DefaultRuns = 5;
constexpr int DefaultSeconds = 5;

// A screen reader meets the benchmark's window as a window with its title.
QAccessibleInterface* PerformanceWindowInterface(const QString& className, QObject* object) {
    // A null answer tells Qt that this factory does not handle the object, and leaves it to the
    // others.
    if (className != QLatin1String("TPerformanceWindow") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

void DeclarePerformanceWindowRole() {
    // The static is set on the first call only, so the factory is installed once however many
    // windows are opened.
    static const bool declared = [] {
        QAccessible::installFactory(PerformanceWindowInterface);
        return true;
    }();
    (void)declared;
}

QString TestCode() { return QString::fromStdString(std::string(engine::events::Code(engine::TTestId::Performance))); }

// The drive's run writes its test file as the user, never through the helper; the device's reads
// alone, over the whole device (no test size).
TDeviceCommand PerformanceCommand(bool device, std::int64_t size, int runs, int seconds) {
    // Builds the child's options for one run. The constructor calls it with the defaults, to give
    // the runner a command to begin with, and Start calls it again with what the user chose.
    TDeviceCommand command;
    command.option = QStringLiteral("--performances");
    command.test = TestCode();
    command.stopPatienceMs = TDeviceRunner::StopStepMs;
    command.needsRights = texts::PerformanceNeedsRights;
    command.needsAdministrator = texts::PerformanceNeedsAdministrator;
    command.childFailed = texts::PerformanceChildFailed;
    command.more = {QStringLiteral("--passes"), QString::number(runs), QStringLiteral("--duree"),
                         QString::number(seconds)};
    if (device) {
        command.more << QStringLiteral("--lecture-seule");
    } else {
        // The option takes whole mebibytes: 1073741824 bytes give 1024M. The division drops any
        // remainder, so sizes are meant to be multiples of MiB.
        command.more << QStringLiteral("--taille") << QString::number(size / MiB) + QLatin1Char('M');
        command.mayElevate = false;
    }
    return command;
}

QPushButton* Button(std::string_view caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QLabel* BuddyLabel(std::string_view caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(Text(caption), parent);
    // The shortcut letter in the label then moves the focus to the field beside it.
    label->setBuddy(buddy);
    return label;
}

// Finds the entry by the bytes kept as its data, not by its text; -1 when the size is not in the
// list.
int SizeIndex(const QComboBox& box, std::int64_t size) {
    for (int index = 0; index < box.count(); ++index)
        if (box.itemData(index).toLongLong() == size) return index;
    return -1;
}

}  // namespace

TPerformanceWindow::TPerformanceWindow(const QString& program, TDeviceLister devices, QWidget* parent)
    : QWidget(parent, Qt::Window),
      FDevices(std::move(devices)),
      FRunner(new TDeviceRunner(PerformanceCommand(false, DefaultSize, DefaultRuns, DefaultSeconds), program, this)) {
    DeclarePerformanceWindowRole();
    setObjectName(QStringLiteral("PerformanceWindow"));
    setWindowTitle(Text(texts::PerformanceWindowCaption));
    setAccessibleName(windowTitle());

    TargetLabel = new QLabel(Text(texts::PerformanceTargetNone), this);
    TargetLabel->setObjectName(QStringLiteral("TargetLabel"));
    TargetLabel->setWordWrap(true);
    DriveButton = Button(texts::PerformanceDriveButton, "DriveButton", this);
    DeviceButton = Button(texts::PerformanceDeviceButton, "DeviceButton", this);

    SizeBox = new QComboBox(this);
    SizeBox->setObjectName(QStringLiteral("SizeBox"));
    for (const std::int64_t size : OfferedSizes)
        SizeBox->addItem(Text(FormatByteSize(size)), QVariant::fromValue<qlonglong>(size));
    // The first entry would be chosen otherwise: 64 MiB, not the default.
    SizeBox->setCurrentIndex(SizeIndex(*SizeBox, DefaultSize));
    RunsBox = new QSpinBox(this);
    RunsBox->setObjectName(QStringLiteral("RunsBox"));
    // The box holds values to this range, those given by SetSettings included: 12 runs become 9.
    RunsBox->setRange(1, 9);
    RunsBox->setValue(DefaultRuns);
    SecondsBox = new QSpinBox(this);
    SecondsBox->setObjectName(QStringLiteral("SecondsBox"));
    SecondsBox->setRange(1, 30);
    SecondsBox->setValue(DefaultSeconds);
    SecondsBox->setSuffix(QStringLiteral(" s"));
    QLabel* sizeLabel = BuddyLabel(texts::PerformanceSizeLabel, SizeBox, this);
    QLabel* runsLabel = BuddyLabel(texts::PerformanceRunsLabel, RunsBox, this);
    QLabel* secondsLabel = BuddyLabel(texts::PerformanceSecondsLabel, SecondsBox, this);
    // The names are read aloud, so they go without the & that marks the shortcut letter.
    SizeBox->setAccessibleName(sizeLabel->text().remove(QLatin1Char('&')));
    RunsBox->setAccessibleName(runsLabel->text().remove(QLatin1Char('&')));
    SecondsBox->setAccessibleName(secondsLabel->text().remove(QLatin1Char('&')));

    // Column 0 is read and column 1 is write; ShowFigure and CellText count on that order.
    Grid = new QTableWidget(GridRowCount, 2, this);
    Grid->setObjectName(QStringLiteral("PerformanceGrid"));
    Grid->setAccessibleName(Text(texts::A11yPerformanceGrid));
    Grid->setHorizontalHeaderLabels({Text(GridSideName(TGridSide::Read)), Text(GridSideName(TGridSide::Write))});
    QStringList rowNames;
    for (int row = 0; row < GridRowCount; ++row) rowNames << Text(GridRowName(row));
    Grid->setVerticalHeaderLabels(rowNames);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setWordWrap(true);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);  // the four rows whole, no empty band
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // FRecord is still fresh here, so each cell gets the dash of a figure not yet measured.
    ClearGrid();

    ClassesLabel = new QLabel(this);
    ClassesLabel->setObjectName(QStringLiteral("ClassesLabel"));
    ClassesLabel->setWordWrap(true);
    ClassesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ClassesLabel->setAccessibleDescription(Text(texts::A11yPerformanceClasses));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SummaryLabel->setAccessibleDescription(Text(texts::A11yDeviceSummary));
    ErrorList = new QListWidget(this);
    ErrorList->setObjectName(QStringLiteral("ErrorList"));
    ErrorList->setAccessibleName(Text(texts::A11yPerformanceErrors));
    ErrorList->setUniformItemSizes(true);
    ErrorList->setMinimumHeight(60);

    StartButton = Button(texts::PerformanceStartAction, "StartButton", this);
    StopButton = Button(texts::PerformanceStopAction, "StopButton", this);
    ReportButton = Button(texts::PerformanceReportAction, "ReportButton", this);
    CloseButton = Button(texts::PerformanceCloseAction, "CloseButton", this);
    // Stop and the report each have one action, which both the button and the shortcut trigger.
    // Disabling the action therefore shuts the two ways at once.
    ActionStop = new QAction(this);
    ActionStop->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionReport = new QAction(this);
    ActionReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // An action answers its shortcut only once it belongs to a widget; these two are in no menu,
    // so the window takes them.
    addActions({ActionStop, ActionReport});
    connect(DriveButton, &QPushButton::clicked, this, &TPerformanceWindow::ChooseDrive);
    connect(DeviceButton, &QPushButton::clicked, this, &TPerformanceWindow::ChooseDevice);
    connect(StartButton, &QPushButton::clicked, this, &TPerformanceWindow::Start);
    connect(StopButton, &QPushButton::clicked, ActionStop, &QAction::trigger);
    connect(ReportButton, &QPushButton::clicked, ActionReport, &QAction::trigger);
    // Made once SummaryLabel exists, since the stop callback writes to it. That callback also sets
    // FStopRequested, which keeps progress events still on their way from replacing the stopping
    // text.
    FRunEnd = new TDeviceRunEnd(
        *this, *FRunner,
        [this] {
            FStopRequested = true;
            SummaryLabel->setText(Text(texts::PerformanceStopping));
        },
        [] { return true; });
    connect(ActionStop, &QAction::triggered, this, [this] { FRunEnd->Stop(); });
    connect(ActionReport, &QAction::triggered, this, &TPerformanceWindow::SaveReport);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* target = new QHBoxLayout;
    target->addWidget(TargetLabel, 1);
    target->addWidget(DriveButton);
    target->addWidget(DeviceButton);
    auto* settings = new QHBoxLayout;
    settings->addWidget(sizeLabel);
    settings->addWidget(SizeBox);
    settings->addSpacing(12);
    settings->addWidget(runsLabel);
    settings->addWidget(RunsBox);
    settings->addSpacing(12);
    settings->addWidget(secondsLabel);
    settings->addWidget(SecondsBox);
    settings->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(ReportButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(target);
    layout->addLayout(settings);
    layout->addWidget(Grid);
    layout->addWidget(ClassesLabel);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ErrorList, 1);
    layout->addLayout(buttons);
    resize(720, 540);

    // A line that is not one of the benchmark's events is dropped without a word.
    connect(FRunner, &TDeviceRunner::Line, this, [this](const QByteArray& line) {
        if (const std::optional<TPerformanceEvent> event = ParsePerformanceEvent(line)) Show(*event);
    });
    connect(FRunner, &TDeviceRunner::NeedsRights, this,
            [this](const QString& message) { ShowMessage(Text(texts::PerformanceRightsCaption), message); });
    connect(FRunner, &TDeviceRunner::Refused, this,
            [this](const QString& message) { ShowMessage(Text(texts::PerformanceRefusedCaption), message); });
    connect(FRunner, &TDeviceRunner::Ended, this, [this](int exitCode) {
        // The exit code is shown only when nothing else explains the end: a summary or a message
        // already on display is worth more and stays.
        if (FRecord.result.empty() && !FMessageShown)
            SummaryLabel->setText(Formatted(texts::PerformanceChildEnded, {std::to_string(exitCode)}));
        Ended();
    });
    // No target is chosen yet, so this leaves the start, stop and report buttons disabled.
    UpdateControls();
}

TPerformanceWindow::~TPerformanceWindow() {
    disconnect(FRunner, nullptr, FRunEnd, nullptr);  // nothing is closed or told from here on
    // The wait is done here, while the members and child widgets still exist: the other
    // connections of FRunner still lead to this window and may be used during the stop.
    FRunner->StopAndWait();
}

bool TPerformanceWindow::Running() const { return FRunner->Running(); }

void TPerformanceWindow::SetDrive(const QString& drive) {
    // The target is fixed while a run is under way; otherwise the title and the label would name
    // something other than what is being measured.
    if (Running()) return;
    FTarget = drive;
    FDescription.clear();
    FDevice = false;
    TargetLabel->setText(Formatted(texts::PerformanceTargetDrive, {drive.toStdString()}));
    setWindowTitle(Formatted(texts::PerformanceWindowCaptionOf, {drive.toStdString()}));
    setAccessibleName(windowTitle());
    UpdateControls();
}

void TPerformanceWindow::SetDevice(const QString& device, const QString& description) {
    if (Running()) return;
    FTarget = device;
    FDescription = description;
    FDevice = true;
    // The label shows the path and the description, the title the path alone; without a
    // description both show the path.
    const QString named = description.isEmpty()
                              ? device
                              : Formatted(texts::DeviceLine, {device.toStdString(), description.toStdString()});
    TargetLabel->setText(Formatted(texts::PerformanceTargetDevice, {named.toStdString()}));
    setWindowTitle(Formatted(texts::PerformanceWindowCaptionOf, {device.toStdString()}));
    setAccessibleName(windowTitle());
    UpdateControls();
}

void TPerformanceWindow::SetSettings(std::int64_t sizeBytes, int runs, int seconds) {
    // A size outside the list is added at its end, then chosen. For 512 MiB, SizeIndex gives -1,
    // the entry goes in at index 5 after the five offered, and a second call with that size finds
    // it there.
    int index = SizeIndex(*SizeBox, sizeBytes);
    if (index < 0) {
        SizeBox->addItem(Text(FormatByteSize(sizeBytes)), QVariant::fromValue<qlonglong>(sizeBytes));
        index = SizeBox->count() - 1;
    }
    SizeBox->setCurrentIndex(index);
    RunsBox->setValue(runs);
    SecondsBox->setValue(seconds);
}

void TPerformanceWindow::ChooseDrive() {
    // The drive dialog is shared by the program and may not exist; the button then does nothing.
    if (Running() || DisqueForm == nullptr) return;
    if (DisqueForm->exec() != QDialog::Accepted || DisqueForm->SelectedPath().empty()) return;
    // The dialog gives a path; only its drive is kept as the target.
    SetDrive(QString::fromStdString(platform::DriveOf(DisqueForm->SelectedPath())));
}

void TPerformanceWindow::ChooseDevice() {
    if (Running()) return;
    TDeviceDialog dialog(this);
    dialog.SetPurpose(Text(texts::PerformanceDeviceDialogCaption), Text(texts::PerformanceDeviceDialogPrompt));
    // Without a lister the dialog opens on an empty list. The devices are asked for at each
    // opening, so one plugged in since then can appear.
    dialog.ListDevices(FDevices ? FDevices() : std::vector<platform::TDeviceInfo>{});
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().isEmpty()) return;
    SetDevice(dialog.SelectedPath(), dialog.SelectedDescription());
}

void TPerformanceWindow::Start() {
    // Nothing starts without a target or during another run, even when the call does not come from
    // the button.
    if (Running() || FTarget.isEmpty()) return;
    // The clock is read once, so the date in the report and the one in its file name are the same:
    // 12/05/2024 14:03:27 and 2024-05-12-140327.
    const QDateTime now = QDateTime::currentDateTime();
    // A new record, so that no figure, line or result of the run before gets into this one's
    // report. It must come before ClearGrid, which draws from it.
    FRecord = TPerformanceRecord{};
    FRecord.target = FTarget.toStdString();
    FRecord.description = FDescription.toStdString();
    FRecord.device = FDevice;
    FRecord.startedAt = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    FRecord.startedStamp = now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
    FRecord.size = FDevice ? 0 : SizeBox->currentData().toLongLong();  // a device: its span, once told
    FRecord.runs = RunsBox->value();
    FRecord.seconds = SecondsBox->value();
    FStarted = true;
    // The flags and the display are reset before FRunner->Start, so that nothing the new run
    // reports, however early, is wiped.
    FStopRequested = false;
    FMessageShown = false;
    ErrorList->clear();
    ClassesLabel->clear();
    ClearGrid();
    SummaryLabel->setText(Text(texts::PerformanceStarting));
    FRunner->SetCommand(PerformanceCommand(FDevice, FRecord.size, FRecord.runs, FRecord.seconds));
    FRunner->Start(FTarget);
    // Known only once the run has been launched. The note goes to the list and to the record, so
    // the report also says why the settings differ from those chosen.
    if (FRunner->Elevated()) {
        ErrorList->addItem(Text(texts::PerformanceElevatedDefaults));
        FRecord.lines.emplace_back(texts::PerformanceElevatedDefaults);
    }
    UpdateControls();
}

// Redraws the cells from FRecord and resets no figure itself. It empties the grid only after a new
// record, and Ended uses it to show the final states.
void TPerformanceWindow::ClearGrid() {
    for (int cell = 0; cell < engine::GridCellCount; ++cell) ShowFigure(cell);
}

void TPerformanceWindow::ShowFigure(int cell) {
    const TGridFigure& figure = FRecord.grid.figures[static_cast<std::size_t>(cell)];
    // The reverse of GridCell, with four rows: cell 6 is row 2 on the write side, cell 2 the same
    // row on the read side.
    const int row = cell % GridRowCount;
    const TGridSide side = cell < GridRowCount ? TGridSide::Read : TGridSide::Write;
    const QString text = Text(GridFigureText(figure));
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // A flagged figure is no speed: it stands out, whatever the palette.
    if (figure.state == TGridFigure::TState::Flagged) {
        item->setForeground(QColor(Qt::white));
        item->setBackground(QColor(0xb0, 0x20, 0x20));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    // Replaces the text a screen reader would take from the cell, with the row and the side in
    // front and the line breaks turned into commas.
    item->setData(Qt::AccessibleTextRole,
                  Formatted(texts::PerformanceCellAccessible,
                            {GridRowName(row), GridSideName(side),
                             QString(text).replace(QLatin1Char('\n'), QStringLiteral(", ")).toStdString()}));
    // The table takes ownership of the item and deletes the one it replaces, so cells can be
    // redrawn freely.
    Grid->setItem(row, side == TGridSide::Read ? 0 : 1, item);
}

// Gives the text as displayed, or an empty string for a place that holds no item.
QString TPerformanceWindow::CellText(int row, TGridSide side) const {
    const QTableWidgetItem* item = Grid->item(row, side == TGridSide::Read ? 0 : 1);
    return item == nullptr ? QString() : item->text();
}

// Applies one event of the child. Events that belong in the report go into FRecord as well as on
// screen; progress goes to the summary label alone.
void TPerformanceWindow::Show(const TPerformanceEvent& event) {
    switch (event.kind) {
        case TPerformanceEventKind::TestStarted:
            // What the child runs, which the helper's defaults or a drive without the room may change.
            if (event.size > 0) FRecord.size = event.size;
            // A zero means the event did not tell the value, and what the user chose stays.
            if (event.runs > 0) FRecord.runs = event.runs;
            // Rounded to the nearest second, as the record holds whole ones: 4.6 gives 5, 2.4
            // gives 2.
            if (event.runSeconds > 0) FRecord.seconds = static_cast<int>(event.runSeconds + 0.5);
            break;
        case TPerformanceEventKind::Preparing:
            // Progress is shown only while there is neither a summary nor a stop request, so a
            // late event cannot cover either text.
            if (FRecord.result.empty() && !FStopRequested)
                SummaryLabel->setText(event.total > 0 ? Formatted(texts::PerformanceWritingFileOf,
                                                                  {FormatByteSize(event.done), FormatByteSize(event.total)})
                                                      : Text(texts::PerformanceWritingFile));
            break;
        case TPerformanceEventKind::Measuring:
            // The same guard as for the file's progress. The number of runs comes from FRecord,
            // which the start event has corrected if need be, while the run under way comes from
            // the event.
            if (FRecord.result.empty() && !FStopRequested)
                SummaryLabel->setText(Formatted(
                    texts::PerformanceMeasuring,
                    {GridRowName(event.cell % GridRowCount),
                     GridSideName(event.cell < GridRowCount ? TGridSide::Read : TGridSide::Write),
                     std::to_string(event.run), std::to_string(FRecord.runs)}));
            break;
        case TPerformanceEventKind::Figure:
            // The index is used unchecked, so the event must carry a cell from 0 to 7. The record
            // is filled first because ShowFigure draws from it.
            FRecord.grid.figures[static_cast<std::size_t>(event.cell)] = event.figure;
            ShowFigure(event.cell);
            break;
        case TPerformanceEventKind::Classes: {
            // A new list of classes replaces the former one, it is not added to it.
            FRecord.classLines.clear();
            for (const QString& line : event.classLines) FRecord.classLines.push_back(line.toStdString());
            ClassesLabel->setText(event.classLines.join(QLatin1Char('\n')));
            break;
        }
        case TPerformanceEventKind::Error:
        case TPerformanceEventKind::Notice:
            // Errors and notices share one list, kept in the record in the same order for the
            // report.
            ErrorList->addItem(event.line);
            FRecord.lines.push_back(event.line.toStdString());
            break;
        case TPerformanceEventKind::Summary:
            // A result that is not empty marks the run as summed up: it holds back later progress,
            // spares the user the text about a missing summary and allows the report.
            FRecord.result = event.result.toStdString();
            // Seconds to whole milliseconds, the fraction cut off: 12.5 gives 12500.
            FRecord.durationMs = static_cast<std::int64_t>(event.seconds * 1000);
            FRecord.summary = event.text.toStdString();
            SummaryLabel->setText(event.text);
            break;
    }
}

void TPerformanceWindow::ShowMessage(const QString& caption, const QString& message) {
    // Set so that the end of the child, which may follow, leaves this message in the summary
    // label.
    FMessageShown = true;
    SummaryLabel->setText(message);
    auto* box = new QMessageBox(QMessageBox::Warning, caption, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("PerformanceMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, where exec() would wait here for the answer; the window goes on
    // handling the runner's signals behind the box.
    box->open();
    emit MessageShown(message);
    UpdateControls();
}

void TPerformanceWindow::Ended() {
    // What the run never reached (a stop, a failure, the writes of a device) was not measured.
    for (TGridFigure& figure : FRecord.grid.figures)
        if (figure.state == TGridFigure::TState::NotYet) figure.state = TGridFigure::TState::NotMeasured;
    // The states changed just above only show once the cells are drawn again.
    ClearGrid();
    UpdateControls();
    FRunEnd->Ended();
    // Sent after everything else, so that whoever listens finds the record, the grid and the
    // buttons in their final state.
    emit RunEnded();
}

void TPerformanceWindow::UpdateControls() {
    const bool running = Running();
    // The casts give the list a single type, which the loop needs.
    for (QWidget* control : {static_cast<QWidget*>(DriveButton), static_cast<QWidget*>(DeviceButton),
                             static_cast<QWidget*>(RunsBox), static_cast<QWidget*>(SecondsBox)})
        control->setEnabled(!running);
    SizeBox->setEnabled(!running && !FDevice);  // a device is read whole
    StartButton->setEnabled(!running && !FTarget.isEmpty());
    StopButton->setEnabled(running);
    ActionStop->setEnabled(running);
    // A run that ended without a summary has no result and so gives no report. Start empties the
    // result, which also bars the report of the run before.
    ReportButton->setEnabled(FStarted && !running && !FRecord.result.empty());
    // Follows the button, so that Ctrl+S is refused whenever the button is.
    ActionReport->setEnabled(ReportButton->isEnabled());
}

void TPerformanceWindow::SaveReport() {
    // Direct calls meet the same condition as the button and the shortcut.
    if (!ActionReport->isEnabled()) return;
    const QString path = AskReportPath(this, PerformanceReportFileName(FRecord));
    // An empty path means that no file was chosen, and nothing is written.
    if (!path.isEmpty()) SaveReportTo(path);
}

bool TPerformanceWindow::SaveReportTo(const QString& path) {
    // An empty string means the report was written; otherwise it holds the reason, which is shown
    // to the user. The record is left as it is, so the save can be tried again elsewhere.
    const std::string why = SaveReportFile(path, PerformanceReportText(FRecord));
    if (!why.empty()) ShowMessage(Text(texts::ReportDialogCaption), Text(why));
    return why.empty();
}

// Never leave the benchmark running behind a closed window: its child is gone when the close returns.
void TPerformanceWindow::closeEvent(QCloseEvent* event) { FRunEnd->Close(event); }
