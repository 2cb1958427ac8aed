/*
 * Turns the lines a scan's child process prints into a live window. Each line the runner delivers
 * is parsed, and Show routes the event to the map, the graph, the labels or the error list, while
 * FRecord collects what the report will be written from. FCells and FRecord outlast the run, so
 * the report can be saved after the child has ended. The constructor only builds and connects;
 * Start launches the child, and stopping or closing goes through FRunEnd. The buttons follow the
 * runner's state and the presence of a summary, both read afresh by UpdateControls.
 */
#include "surfacescan/SurfaceScanWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/EventSchema.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportSave.h"
#include "shell/SpeedChart.h"
#include "surfacescan/SurfaceMap.h"
#include "devicetools/DeviceRunEnd.h"
#include "devicetools/DeviceRunner.h"
#include "surfacescan/SurfaceEvent.h"
#include "devicetools/DeviceTexts.h"
#include "devicetools/HealthLine.h"
#include "surfacescan/SurfaceTexts.h"
#include "utils/FileTools.h"
#include "utils/TimeLeft.h"

namespace {

// The graph of the scan's reads, drawn by the program's speed graph.
class TSurfaceSpeedChart : public QWidget {
public:
    // The speeds are held by reference: points added later appear at the next repaint without
    // being handed over again, and their owner must outlive the painting of this widget.
    TSurfaceSpeedChart(const engine::TTestSpeeds& speeds, QString title, QWidget* parent)
        : QWidget(parent), FSpeeds(speeds), FTitle(std::move(title)) {
        setMinimumHeight(160);
        // The graph is only painted, so this name is what a screen reader can say of it.
        setAccessibleName(Text(texts::SpeedGraphCaption));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintSpeedChart(painter, rect(), FSpeeds, FTitle, palette());
    }

private:
    const engine::TTestSpeeds& FSpeeds;
    QString FTitle;
};

// A screen reader meets the scan's window as a window with its title: a plain
// top-level widget would reach it as a filler without one.
QAccessibleInterface* ScanWindowInterface(const QString& className, QObject* object) {
    // Qt offers factories every class name it looks up; a null answer passes the object on to the
    // others. The name is compared as text, so renaming the window class without this string would
    // silently lose the role.
    if (className != QLatin1String("TSurfaceScanWindow") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

void DeclareScanWindowRole() {
    // The static's initializer runs once, so opening a second window does not install the factory
    // again.
    static const bool declared = [] {
        QAccessible::installFactory(ScanWindowInterface);
        return true;
    }();
    (void)declared;
}

// The fields are filled by position and must keep the order in which TDeviceCommand declares them.
TDeviceCommand SurfaceCommand() {
    return {QStringLiteral("--surface"),
            QString::fromStdString(std::string(engine::events::Code(engine::TTestId::Surface))),
            false,
            TDeviceRunner::StopStepMs,
            texts::SurfaceNeedsRights, texts::SurfaceNeedsAdministrator, texts::SurfaceChildFailed,
            {},
            {}};
}

QPushButton* Button(std::string_view caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Qt::Window keeps this a top-level window even when it has a parent; the parent then still owns
// it. No child process is started here.
TSurfaceScanWindow::TSurfaceScanWindow(const QString& device, const QString& description, const QString& program,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), FRunner(new TDeviceRunner(SurfaceCommand(), program, this)) {
    // Must precede setAccessibleName: Qt may create the window's accessible interface at that call
    // and keeps the one it made.
    DeclareScanWindowRole();
    setObjectName(QStringLiteral("SurfaceScanWindow"));
    const QString caption = Formatted(texts::SurfaceWindowCaption, {device.toStdString()});
    setWindowTitle(caption);
    setAccessibleName(caption);
    // Start reads the device back from the record, so it must be stored here first.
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
    // The line goes to the record as well as the label, because the report is made from FRecord
    // and not from the widgets.
    connect(FHealth, &THealthLine::Shown, this, [this](const QString& line) { FRecord.healthLine = line.toStdString(); });
    Map = new TSurfaceMap(FCells, this);
    Map->setObjectName(QStringLiteral("SurfaceMap"));
    Legend = MakeSurfaceLegend(this);
    // The graph watches FRecord.speeds itself: Show adds points there and only has to ask for a
    // repaint.
    Chart = new TSurfaceSpeedChart(FRecord.speeds, device, this);
    Chart->setObjectName(QStringLiteral("SurfaceSpeedChart"));
    TimesLabel = new QLabel(this);
    TimesLabel->setObjectName(QStringLiteral("TimesLabel"));
    TimesLabel->setAccessibleDescription(Text(texts::A11ySurfaceTimes));
    SummaryLabel = new QLabel(Text(texts::SurfaceStarting), this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SummaryLabel->setAccessibleDescription(Text(texts::A11yDeviceSummary));
    ErrorList = new QListWidget(this);
    ErrorList->setObjectName(QStringLiteral("ErrorList"));
    ErrorList->setAccessibleName(Text(texts::A11ySurfaceErrors));
    // Equal heights let the list measure one item for all, which keeps a long run of errors cheap
    // to lay out.
    ErrorList->setUniformItemSizes(true);
    ErrorList->setMaximumHeight(110);

    StopButton = Button(texts::SurfaceStopAction, "StopButton", this);
    ReportButton = Button(texts::SurfaceReportAction, "ReportButton", this);
    CloseButton = Button(texts::SurfaceCloseAction, "CloseButton", this);
    ActionStop = new QAction(this);
    ActionStop->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionReport = new QAction(this);
    ActionReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // A shortcut works only once its action belongs to a widget; the actions are in no menu, so
    // without this Escape and Ctrl+S would do nothing.
    addActions({ActionStop, ActionReport});
    // A click goes through the action, so that button and shortcut share one path.
    connect(StopButton, &QPushButton::clicked, ActionStop, &QAction::trigger);
    connect(ReportButton, &QPushButton::clicked, ActionReport, &QAction::trigger);
    FRunEnd = new TDeviceRunEnd(
        *this, *FRunner,
        [this] {
            // From here on Progress events leave the summary label alone, or the next one would
            // replace the stopping text.
            FStopRequested = true;
            SummaryLabel->setText(Text(texts::SurfaceStopping));
        },
        [] { return true; });
    connect(ActionStop, &QAction::triggered, this, [this] { FRunEnd->Stop(); });
    connect(ActionReport, &QAction::triggered, this, &TSurfaceScanWindow::SaveReport);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TimesLabel, 1);
    buttons->addWidget(StopButton);
    buttons->addWidget(ReportButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabel);
    layout->addWidget(HealthLabel);
    // Spare height is shared 3 to 2 to 1 between the map, the graph and the error list, the list
    // stopping at its 110 pixels.
    layout->addWidget(Map, 3);
    layout->addWidget(Legend);
    layout->addWidget(Chart, 2);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ErrorList, 1);
    layout->addLayout(buttons);
    resize(720, 680);

    // A line that is no surface event is dropped without a word.
    connect(FRunner, &TDeviceRunner::Line, this, [this](const QByteArray& line) {
        if (const std::optional<TSurfaceEvent> event = ParseSurfaceEvent(line)) Show(*event);
    });
    connect(FRunner, &TDeviceRunner::NeedsRights, this,
            [this](const QString& message) { ShowMessage(Text(texts::SurfaceRightsCaption), message); });
    connect(FRunner, &TDeviceRunner::Refused, this,
            [this](const QString& message) { ShowMessage(Text(texts::SurfaceRefusedCaption), message); });
    connect(FRunner, &TDeviceRunner::Ended, this, [this](int exitCode) {
        // The exit code is told only when nothing better was: neither a summary nor a message for
        // the user may be overwritten by it.
        if (FRecord.result.empty() && !FMessageShown)
            SummaryLabel->setText(Formatted(texts::SurfaceChildEnded, {std::to_string(exitCode)}));
        Ended();
    });
    DescribeMap();
    UpdateControls();
}

TSurfaceScanWindow::~TSurfaceScanWindow() {
    // The runner's other signals still reach this window during the wait, which is why it is done
    // here: the members and child widgets they write to are destroyed only after this body.
    disconnect(FRunner, nullptr, FRunEnd, nullptr);  // nothing is closed or told from here on
    FRunner->StopAndWait();
}

bool TSurfaceScanWindow::Running() const { return FRunner->Running(); }

void TSurfaceScanWindow::Start() {
    // The clock is read once so that both texts name the same instant. The second form has no
    // slash or colon, which some systems refuse in file names.
    const QDateTime now = QDateTime::currentDateTime();
    FRecord.startedAt = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
    FRecord.startedStamp = now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
    FStarted = true;
    FRunner->Start(QString::fromStdString(FRecord.device));
    FHealth->Read(QString::fromStdString(FRecord.device));
    UpdateControls();
}

// There is no default case: a new kind of event is ignored until it gets a case here.
void TSurfaceScanWindow::Show(const TSurfaceEvent& event) {
    switch (event.kind) {
        case TSurfaceEventKind::TestStarted:
            // The size and sector are known only from this event, and the cells must be laid out
            // before regions are marked in them.
            FCells.Reset(event.size, event.logicalSector);
            DescribeMap();
            Map->update();
            break;
        case TSurfaceEventKind::Region:
            FCells.Mark(event.offset, event.length, event.state);
            DescribeMap();
            Map->update();
            break;
        case TSurfaceEventKind::Speed:
            // Add takes the start, the end and nanoseconds: 1,048,576 bytes read at offset
            // 1,048,576 in 0.25 s are added as 1,048,576 to 2,097,152 in 250,000,000.
            FRecord.speeds.read.Add(event.offset, event.offset + event.length,
                                    static_cast<std::int64_t>(event.seconds * 1e9));
            Chart->update();
            break;
        case TSurfaceEventKind::Progress: {
            const auto elapsedMs = static_cast<std::int64_t>(event.seconds * 1000);
            TimesLabel->setText(
                Text(FormatElapsedAndLeft(elapsedMs, EstimateTimeLeft(event.done, event.total - event.done, elapsedMs))));
            // The times go on being refreshed, but the reading text gives way to a summary or to a
            // stop already asked for.
            if (FRecord.result.empty() && !FStopRequested)
                SummaryLabel->setText(Formatted(texts::SurfaceReading, {FormatByteSize(event.done), FormatByteSize(event.total)}));
            break;
        }
        case TSurfaceEventKind::Error:
            ErrorList->addItem(event.line);
            // The list serves the screen and the record the report; both keep the order of
            // arrival.
            FRecord.errorLines.push_back(event.line.toStdString());
            break;
        case TSurfaceEventKind::Summary:
            // A result that is not empty stands for "the summary has come": it silences the
            // reading text and the exit code, and is a condition of the report.
            FRecord.result = event.result.toStdString();
            FRecord.bytesRead = event.bytesRead;
            FRecord.unreadableBytes = event.unreadableBytes;
            FRecord.notReadBytes = event.notReadBytes;
            FRecord.durationMs = static_cast<std::int64_t>(event.seconds * 1000);
            FRecord.summary = event.text.toStdString();
            SummaryLabel->setText(event.text);
            TimesLabel->setText(Text(FormatRunDuration(FRecord.durationMs)));
            break;
    }
}

// What the map shows, as text for a screen reader.
void TSurfaceScanWindow::DescribeMap() {
    const auto tally = FCells.Tally();
    // The state's numeric value is its place in the tally, so the enumeration and Tally must keep
    // the same order.
    const auto count = [&](TRegionState state) { return std::to_string(tally[static_cast<std::size_t>(state)]); };
    Map->setAccessibleDescription(Formatted(
        texts::SurfaceMapDescription,
        {std::to_string(FCells.Count()), FormatByteSize(FCells.CellBytes()), count(TRegionState::Normal),
         count(TRegionState::Slow), count(TRegionState::VerySlow), count(TRegionState::Unreadable),
         count(TRegionState::NotRead), count(TRegionState::NotYetRead)}));
}

void TSurfaceScanWindow::ShowMessage(const QString& caption, const QString& message) {
    FMessageShown = true;
    SummaryLabel->setText(message);
    auto* box = new QMessageBox(QMessageBox::Warning, caption, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("SurfaceMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the scan's events go on being handled behind the box, which
    // deletes itself when closed.
    box->open();
    emit MessageShown(message);
    UpdateControls();
}

// This refresh is what opens the report after a complete run, since the summary event itself
// leaves the buttons as they are.
void TSurfaceScanWindow::Ended() {
    UpdateControls();
    FRunEnd->Ended();
}

void TSurfaceScanWindow::UpdateControls() {
    const bool running = Running();
    StopButton->setEnabled(running);
    ActionStop->setEnabled(running);
    // A child that ended without a summary leaves the report closed, as there is no result to
    // write.
    ReportButton->setEnabled(FStarted && !running && !FRecord.result.empty());
    // Copied from the button so that Ctrl+S obeys the same conditions.
    ActionReport->setEnabled(ReportButton->isEnabled());
}

void TSurfaceScanWindow::SaveReport() {
    if (!ActionReport->isEnabled()) return;
    const QString path = AskReportPath(this, SurfaceReportFileName(FRecord));
    // An empty path means that no file was chosen.
    if (!path.isEmpty()) SaveReportTo(path);
}

bool TSurfaceScanWindow::SaveReportTo(const QString& path) {
    // An empty string means success; otherwise it holds the reason shown to the user.
    const std::string why = SaveReportFile(path, SurfaceReportText(FRecord));
    if (!why.empty()) ShowMessage(Text(texts::ReportDialogCaption), Text(why));
    return why.empty();
}

// Never leave the scan running behind a closed window: its child is gone when the close returns.
void TSurfaceScanWindow::closeEvent(QCloseEvent* event) { FRunEnd->Close(event); }
