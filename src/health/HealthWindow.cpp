/*
 * Shows a device's health and runs its self-tests through a child program driven by FRunner. Start
 * and StartSelfTest set the flags of a run and launch the child; its output lines come back as
 * events that fill the window through Show or ShowSelfTest, and Ended closes the run. FRecord
 * holds the last health received, and the report and the self-test buttons depend on it. One
 * runner serves both kinds of run, so one run must end before another starts, and FSelfTestRun
 * tells which kind it is.
 */
#include "health/HealthWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "devicetools/DeviceRunEnd.h"
#include "devicetools/DeviceRunner.h"
#include "devicetools/DeviceTexts.h"
#include "engine/EventSchema.h"
#include "health/HealthReport.h"
#include "health/HealthWindowTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/ReportSave.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"
#include "widgets/Palette.h"
#include "widgets/QtText.h"

namespace {

// The length is passed along because a string_view need not end with a null character.
QString Key(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// A screen reader meets the health window as a window with its title.
QAccessibleInterface* HealthWindowInterface(const QString& className, QObject* object) {
    // Qt offers objects of other classes to this factory too; a null result leaves them to the
    // other factories. The widget check makes the cast below valid.
    if (className != QLatin1String("THealthWindow") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

void DeclareHealthWindowRole() {
    // The static's initialiser runs once per process, so opening several windows installs the
    // factory a single time.
    static const bool declared = [] {
        QAccessible::installFactory(HealthWindowInterface);
        return true;
    }();
    (void)declared;
}

// `disktest --sante DEV --json`, or with a self-test `--autotest court|long` after the device.
// A stopped self-test is aborted on the device before the child ends: it is given the time to.
constexpr int SelfTestStopPatienceMs = 10000;

// The helper takes a self-test as an operation of its own: `disktest-helper --autotest-court DEV`.
TDeviceCommand HealthCommand() {
    return {QStringLiteral("--sante"), Key(engine::events::Code(engine::TTestId::Health)), false, TDeviceRunner::StopStepMs,
            texts::HealthNeedsRights, texts::HealthNeedsAdministrator, texts::HealthChildFailed, {}, {}};
}
// Starts from the read's command, so the event code and the texts about rights stay the same, and
// changes only the stop patience, the extra arguments and the helper's option.
TDeviceCommand SelfTestCommand(THealthWindow::TSelfTest test) {
    const bool shortTest = test == THealthWindow::TSelfTest::Short;
    TDeviceCommand command = HealthCommand();
    command.stopPatienceMs = SelfTestStopPatienceMs;
    command.more = {QStringLiteral("--autotest"), shortTest ? QStringLiteral("court") : QStringLiteral("long")};
    command.helperOption = shortTest ? QStringLiteral("--autotest-court") : QStringLiteral("--autotest-long");
    return command;
}

QPushButton* Button(std::string_view caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QLabel* Value(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Lets the user select and copy a value, such as the serial number.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QTreeWidget* Table(const char* name, std::string_view accessibleName, std::initializer_list<std::string_view> columns,
                   QWidget* parent) {
    auto* table = new QTreeWidget(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setAccessibleName(Text(accessibleName));
    table->setRootIsDecorated(false);
    // Promises the view that rows are equally high, which spares it measuring each one; items of
    // differing heights would break this.
    table->setUniformRowHeights(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (std::string_view column : columns) headers << Text(column);
    table->setHeaderLabels(headers);
    table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

QString OrUnknown(const QString& text) { return text.isEmpty() ? Text(texts::HealthUnknown) : text; }

// Green, orange, red: the verdict's colour, darker on a light ground and lighter on a dark one;
// the text's own without data.
QString VerdictStyle(THealthRecord::TVerdict verdict, const QPalette& palette) {
    const bool light = IsLightPalette(palette);
    QString colour;
    switch (verdict) {
        case THealthRecord::TVerdict::Good: colour = light ? QStringLiteral("#1e7d32") : QStringLiteral("#81c784"); break;
        case THealthRecord::TVerdict::Caution: colour = light ? QStringLiteral("#b35c00") : QStringLiteral("#ffb74d"); break;
        case THealthRecord::TVerdict::Bad: colour = light ? QStringLiteral("#c62828") : QStringLiteral("#ef9a9a"); break;
        case THealthRecord::TVerdict::NoData: break;
    }
    // An empty colour means a record without data: the label is then only bold and keeps the
    // palette's text colour.
    return colour.isEmpty() ? QStringLiteral("font-weight: bold;")
                            : QStringLiteral("color: %1; font-weight: bold;").arg(colour);
}

}  // namespace

THealthWindow::THealthWindow(const QString& device, const QString& description, const QString& program,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      FDevice(device),
      FDescription(description),
      FRunner(new TDeviceRunner(HealthCommand(), program, this)) {
    // Done before the window can be shown, so that its accessible interface is created by the
    // factory.
    DeclareHealthWindowRole();
    setObjectName(QStringLiteral("HealthWindow"));
    const QString caption = Formatted(texts::HealthWindowCaption, {device.toStdString()});
    setWindowTitle(caption);
    setAccessibleName(caption);

    DeviceLabel = new QLabel(description.isEmpty() ? device
                                                   : Formatted(texts::DeviceLine,
                                                               {device.toStdString(), description.toStdString()}),
                             this);
    DeviceLabel->setObjectName(QStringLiteral("DeviceLabel"));
    VerdictLabel = Value("VerdictLabel", this);
    VerdictLabel->setAccessibleName(Text(texts::A11yHealthVerdict));
    // Stands in the verdict's place until the first record or message replaces it.
    VerdictLabel->setText(Text(texts::HealthReading));
    QFont big = VerdictLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    VerdictLabel->setFont(big);
    ReasonsLabel = Value("ReasonsLabel", this);
    ReasonsLabel->setAccessibleName(Text(texts::A11yHealthReasons));
    ReasonsLabel->setWordWrap(true);
    MessageLabel = Value("MessageLabel", this);
    MessageLabel->setAccessibleName(Text(texts::A11yHealthMessage));
    MessageLabel->setWordWrap(true);
    MessageLabel->hide();

    auto* identity = new QGroupBox(Text(texts::HealthIdentityCaption), this);
    identity->setObjectName(QStringLiteral("Identity"));
    Identity = identity;
    auto* form = new QFormLayout(identity);
    // Creates a value label, stores it in the member passed by reference, and adds it with its
    // caption to the form. The accessible name drops the last two characters, so each caption
    // given here must end in a space and a colon.
    const auto row = [&](std::string_view label, QLabel*& value, const char* name) {
        value = Value(name, identity);
        auto* caption = new QLabel(Text(label), identity);
        caption->setBuddy(value);
        value->setAccessibleName(Text(label).chopped(2));  // "Modèle :" is "Modèle" read aloud
        form->addRow(caption, value);
    };
    row(texts::HealthMaker, MakerValue, "MakerValue");
    row(texts::HealthModel, ModelValue, "ModelValue");
    row(texts::HealthSerial, SerialValue, "SerialValue");
    row(texts::HealthFirmware, FirmwareValue, "FirmwareValue");
    row(texts::HealthCapacity, CapacityValue, "CapacityValue");
    row(texts::HealthInterface, InterfaceValue, "InterfaceValue");
    row(texts::HealthRotation, RotationValue, "RotationValue");
    row(texts::HealthAssessment, AssessmentValue, "AssessmentValue");

    auto* figures = new QGroupBox(Text(texts::HealthFiguresCaption), this);
    Figures = Table("Figures", texts::A11yHealthFigures, {texts::HealthFigureColumn, texts::HealthRawColumn}, figures);
    AttributesToggle = new QToolButton(figures);
    AttributesToggle->setObjectName(QStringLiteral("AttributesToggle"));
    AttributesToggle->setText(Text(texts::HealthAllAttributes));
    AttributesToggle->setCheckable(true);
    AttributesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AttributesToggle->setArrowType(Qt::RightArrow);
    // The order of these columns is the order in which Show fills the items and picks the columns
    // to align right; change them together.
    Attributes = Table("Attributes", texts::A11yHealthAttributes,
                       {texts::HealthColumnId, texts::HealthColumnName, texts::HealthColumnValue, texts::HealthColumnWorst,
                        texts::HealthColumnThreshold, texts::HealthColumnFailed,
                        texts::HealthRawColumn},
                       figures);
    Attributes->hide();  // for those who want it
    // The arrow and the table follow the toggle's state, which Show reads again when a new record
    // arrives.
    connect(AttributesToggle, &QToolButton::toggled, this, [this](bool shown) {
        Attributes->setVisible(shown);
        AttributesToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    });
    auto* figuresLayout = new QVBoxLayout(figures);
    figuresLayout->addWidget(Figures, 2);
    figuresLayout->addWidget(AttributesToggle, 0, Qt::AlignLeft);
    figuresLayout->addWidget(Attributes, 3);

    auto* selfTest = new QGroupBox(Text(texts::HealthSelfTestCaption), this);
    selfTest->setObjectName(QStringLiteral("SelfTest"));
    ShortTestButton = Button(texts::HealthShortTest, "ShortTestButton", selfTest);
    ExtendedTestButton = Button(texts::HealthExtendedTest, "ExtendedTestButton", selfTest);
    StopButton = Button(texts::HealthStopTest, "StopButton", selfTest);
    TestProgress = new QProgressBar(selfTest);
    TestProgress->setObjectName(QStringLiteral("TestProgress"));
    TestProgress->setAccessibleName(Text(texts::A11yHealthTestProgress));
    TestProgress->setRange(0, 100);
    TestProgress->setValue(0);
    TestStatus = Value("TestStatus", selfTest);
    TestStatus->setAccessibleName(Text(texts::A11yHealthTestStatus));
    TestStatus->setWordWrap(true);
    auto* logCaption = new QLabel(Text(texts::HealthLogCaption), selfTest);
    TestLog = Table("TestLog", texts::A11yHealthLog, {texts::HealthLogType, texts::HealthLogStatus, texts::HealthLogHours},
                    selfTest);
    logCaption->setBuddy(TestLog);
    auto* testButtons = new QHBoxLayout;
    testButtons->addWidget(ShortTestButton);
    testButtons->addWidget(ExtendedTestButton);
    testButtons->addWidget(StopButton);
    testButtons->addStretch(1);
    auto* selfTestLayout = new QVBoxLayout(selfTest);
    selfTestLayout->addLayout(testButtons);
    selfTestLayout->addWidget(TestProgress);
    selfTestLayout->addWidget(TestStatus);
    selfTestLayout->addWidget(logCaption);
    selfTestLayout->addWidget(TestLog, 1);

    RefreshButton = Button(texts::HealthRefresh, "RefreshButton", this);
    ReportButton = Button(texts::HealthReportAction, "ReportButton", this);
    CloseButton = Button(texts::HealthCloseAction, "CloseButton", this);
    ActionStop = new QAction(this);
    ActionStop->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionReport = new QAction(this);
    ActionReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // A shortcut works only once its action belongs to a widget. The buttons trigger these same
    // actions, so key and click take one path.
    addActions({ActionStop, ActionReport});
    // The first callback shows that a stop is under way and updates the buttons; the second tells
    // whether the current run is a self-test.
    FRunEnd = new TDeviceRunEnd(
        *this, *FRunner,
        [this] {
            TestStatus->setText(Text(texts::HealthTestStopping));
            UpdateControls();
        },
        [this] { return FSelfTestRun; });  // a read ends by itself within seconds
    connect(StopButton, &QPushButton::clicked, ActionStop, &QAction::trigger);
    connect(ReportButton, &QPushButton::clicked, ActionReport, &QAction::trigger);
    connect(ActionStop, &QAction::triggered, this, [this] { FRunEnd->Stop(); });
    connect(ActionReport, &QAction::triggered, this, &THealthWindow::SaveReport);
    connect(ShortTestButton, &QPushButton::clicked, this, [this] { StartSelfTest(TSelfTest::Short); });
    connect(ExtendedTestButton, &QPushButton::clicked, this, [this] { StartSelfTest(TSelfTest::Extended); });
    connect(RefreshButton, &QPushButton::clicked, this, &THealthWindow::Start);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(identity);
    left->addWidget(selfTest, 1);
    columns->addLayout(left, 2);
    columns->addWidget(figures, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RefreshButton);
    buttons->addWidget(ReportButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabel);
    layout->addWidget(VerdictLabel);
    layout->addWidget(ReasonsLabel);
    layout->addWidget(MessageLabel);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(900, 640);

    connect(FRunner, &TDeviceRunner::Line, this, [this](const QByteArray& line) {
        const std::optional<THealthEvent> event = ParseHealthEvent(line);
        // A line that does not parse as a health event is skipped, and does not count as an
        // answer.
        if (!event) return;
        switch (event->kind) {
            case THealthEvent::TKind::Health:
                FAnswered = true;
                // The device answers the user only with an administrator's rights: asked once, as for a scan.
                if (event->health.Refused() && !FAsAdministrator && !FSelfTestRun) {
                    // Only noted here, because the child that sent this line has yet to finish;
                    // Ended starts the second run. The refused record is not shown. Once
                    // FAsAdministrator is set, a further refusal goes to Show, so the question is
                    // not repeated without end.
                    FRetryAsAdministrator = true;
                    return;
                }
                Show(event->health);
                break;
            case THealthEvent::TKind::SelfTest:
                // A progress event is already an answer: if the child ends after one, Ended does
                // not report a missing result.
                FAnswered = true;
                ShowSelfTest(event->selfTest);
                break;
            case THealthEvent::TKind::Summary: break;
        }
    });
    // Both failures of the runner end in ShowMessage and differ only in the caption. The flag set
    // there keeps Ended from adding a message of its own.
    connect(FRunner, &TDeviceRunner::NeedsRights, this,
            [this](const QString& message) { ShowMessage(Text(texts::HealthRightsCaption), message); });
    connect(FRunner, &TDeviceRunner::Refused, this,
            [this](const QString& message) { ShowMessage(Text(texts::HealthRefusedCaption), message); });
    connect(FRunner, &TDeviceRunner::Ended, this, &THealthWindow::Ended);
    UpdateControls();
}

// The signals are cut before the wait, as the runner may emit while it stops and the slots would
// then work on a window being destroyed. The runner itself is a child object, deleted later by
// QObject's destructor, so it is still valid here.
THealthWindow::~THealthWindow() {
    disconnect(FRunner, nullptr, this, nullptr);
    disconnect(FRunner, nullptr, FRunEnd, nullptr);
    FRunner->StopAndWait();
}

bool THealthWindow::Running() const { return FRunner->Running(); }

void THealthWindow::Start() {
    // A request during a run is dropped, not queued.
    if (Running()) return;
    FSelfTestRun = false;
    FAnswered = false;
    FMessageShown = false;
    // Each fresh read first tries without administrator's rights, even if the previous one needed
    // them.
    FAsAdministrator = false;
    FRunner->SetCommand(HealthCommand());
    // On a refresh the old verdict stays in view until the new record replaces it.
    if (!FRecord) VerdictLabel->setText(Text(texts::HealthReading));
    FRunner->Start(FDevice);
    UpdateControls();
}

void THealthWindow::StartSelfTest(TSelfTest test) {
    // Needs a record with data from an earlier read, which also settled whether this device
    // requires administrator's rights.
    if (Running() || !FRecord || !FRecord->HasData()) return;
    FSelfTestRun = true;
    FAnswered = false;
    FMessageShown = false;
    // Start of the elapsed time from which ShowSelfTest estimates the time left. UTC keeps a
    // change to or from summer time out of that difference.
    FSelfTestStartedAt = QDateTime::currentDateTimeUtc();
    // The next progress event sets the starting percentage anew; one kept from an earlier test
    // would falsify the estimate.
    FSelfTestStartPercent.reset();
    TestProgress->setValue(0);
    TestStatus->setText(QString());
    FRunner->SetCommand(SelfTestCommand(test));
    // Reuses the rights of the last read, so a device that refused the plain read is not asked in
    // vain first.
    FRunner->Start(FDevice, FAsAdministrator);
    UpdateControls();
}

// Replaces everything the window shows with this record. Fields that may be missing are turned
// into the word for unknown, and the tables are emptied before they are filled, so nothing of the
// previous record remains.
void THealthWindow::Show(const THealthRecord& record) {
    FRecord = record;
    // The report and its file name use this time, when the data arrived, not the time of saving.
    FReadAt = QDateTime::currentDateTime();
    VerdictLabel->setText(Formatted(texts::HealthVerdictLine, {record.verdictWord.toStdString()}));
    VerdictLabel->setStyleSheet(VerdictStyle(record.verdict, palette()));
    ReasonsLabel->setText(record.reasons.join(QLatin1Char('\n')));
    ReasonsLabel->setVisible(!record.reasons.isEmpty());
    MessageLabel->setText(record.message);
    MessageLabel->setVisible(!record.message.isEmpty());

    MakerValue->setText(OrUnknown(record.modelFamily));
    ModelValue->setText(OrUnknown(record.model));
    SerialValue->setText(OrUnknown(record.serial));
    FirmwareValue->setText(OrUnknown(record.firmware));
    CapacityValue->setText(record.capacityBytes ? Text(FormatByteSize(*record.capacityBytes)) : OrUnknown({}));
    // The two are combined only when both are known; otherwise the protocol alone is shown, or
    // unknown without it.
    InterfaceValue->setText(record.deviceType.isEmpty() || record.protocol.isEmpty()
                                ? OrUnknown(record.protocol)
                                : Formatted(texts::HealthInterfaceType,
                                            {record.protocol.toStdString(), record.deviceType.toStdString()}));
    // The order matters: the first test removes the case with neither a rate nor a solid-state
    // disk, the second takes solid-state disks, so the last branch can read the rate without a
    // check.
    RotationValue->setText(!record.rotationRate && !record.SolidState() ? OrUnknown({})
                           : record.SolidState()
                               ? Text(texts::HealthSolidState)
                               : Formatted(texts::HealthRotationRate, {std::to_string(*record.rotationRate)}));
    // Tests for presence first, then for the value: a missing assessment is unknown, not failed.
    AssessmentValue->setText(!record.assessmentPassed  ? OrUnknown({})
                             : *record.assessmentPassed ? Text(texts::HealthAssessmentPassed)
                                                        : Text(texts::HealthAssessmentFailed));

    // Clearing deletes the old items; the new ones are owned by the tree they are constructed
    // with, so nothing else has to free them.
    Figures->clear();
    for (const THealthRecord::TFigure& figure : record.figures)
        new QTreeWidgetItem(Figures, {figure.label, figure.value});
    Attributes->clear();
    for (const THealthRecord::TAttribute& attribute : record.attributes) {
        // Only the two known words give a text; any other value leaves the cell empty.
        const QString failed = attribute.whenFailed == QLatin1String("now")    ? Text(texts::HealthFailedNow)
                               : attribute.whenFailed == QLatin1String("past") ? Text(texts::HealthFailedPast)
                                                                               : QString();
        auto* item = new QTreeWidgetItem(Attributes, {QString::number(attribute.id), attribute.label,
                                                      QString::number(attribute.value), QString::number(attribute.worst),
                                                      QString::number(attribute.threshold), failed, attribute.raw});
        // The identifier, value, worst and threshold columns hold numbers, aligned right so that
        // their digits line up.
        for (int column : {0, 2, 3, 4}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    AttributesToggle->setVisible(!record.attributes.isEmpty());
    // The table comes back open if the user had opened it, but a record without attributes hides
    // both it and its toggle.
    Attributes->setVisible(AttributesToggle->isChecked() && !record.attributes.isEmpty());
    TestLog->clear();
    for (const THealthRecord::TSelfTest& test : record.selfTests)
        new QTreeWidgetItem(TestLog, {test.type, test.status, test.hours ? QString::number(*test.hours) : QString()});
    emit Shown();
    UpdateControls();
}

// A self-test under way: its progress and the time left; at its end, its result (the health
// read anew with its log follows).
void THealthWindow::ShowSelfTest(const TSelfTestEvent& event) {
    if (event.Ended()) {
        // Kept beyond the run, because the report quotes it as the last self-test.
        FSelfTestResult = event.text;
        // Only a passed test fills the bar; after a failure or a stop it stays at the last
        // progress received.
        TestProgress->setValue(event.state == QLatin1String("passed") ? 100 : TestProgress->value());
        TestStatus->setText(event.text);
        return;
    }
    const int done = event.donePercent.value_or(0);
    TestProgress->setValue(done);
    // The first percentage seen is the baseline, since a device may not begin its reports at 0.
    if (!FSelfTestStartPercent) FSelfTestStartPercent = done;
    // The device's own estimate when it gave one, else what the progress so far foretells.
    std::optional<qint64> leftMs;
    if (event.secondsLeft) {
        leftMs = *event.secondsLeft * 1000;
    } else {
        const qint64 elapsedMs = FSelfTestStartedAt.msecsTo(QDateTime::currentDateTimeUtc());
        const int progressed = done - *FSelfTestStartPercent;
        // Scales the elapsed time by the percentage left over the percentage gained. From 10 to 30
        // % in 120,000 ms gives 120,000 * 70 / 20 = 420,000 ms, or seven minutes. Without any gain
        // there is no estimate, which also avoids dividing by zero.
        if (progressed > 0 && elapsedMs > 0) leftMs = elapsedMs * (100 - done) / progressed;
    }
    QString status = Formatted(texts::HealthTestRunning, {std::to_string(done)});
    // The time left is added only when known; otherwise the status gives the percentage alone.
    if (leftMs) status += QStringLiteral(", ") + Formatted(texts::HealthTestLeft, {FormatDuration(*leftMs)});
    TestStatus->setText(status);
}

void THealthWindow::ShowMessage(const QString& caption, const QString& message) {
    FMessageShown = true;
    // Removes the text about reading when no record ever came; an earlier verdict stays, as it is
    // still the last one known.
    if (!FRecord) VerdictLabel->setText(QString());
    MessageLabel->setText(message);
    MessageLabel->show();
    auto* box = new QMessageBox(QMessageBox::Warning, caption, message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("HealthMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the runner's signals are still handled while the
    // box is up. The box deletes itself when closed.
    box->open();
    emit MessageShown(message);
    UpdateControls();
}

void THealthWindow::Ended(int exitCode) {
    // The exchange clears the flag whatever follows, so one refusal leads to one retry at most. If
    // a stop is under way the retry is given up and the run ends as usual.
    if (std::exchange(FRetryAsAdministrator, false) && !FRunner->Stopping()) {
        FAsAdministrator = true;
        // The refused answer must not count for the second run, or its silent end would go
        // unreported.
        FAnswered = false;
        FRunner->Start(FDevice, true);
        UpdateControls();
        // Returns without telling FRunEnd: for the user the same read is still going on.
        return;
    }
    // The child ended without an event that counts and without a message, so its exit code is all
    // there is to tell. A self-test reports it in its status line, a read in a message box.
    if (!FAnswered && !FMessageShown) {
        const QString text = Formatted(FSelfTestRun ? texts::HealthTestEnded : texts::HealthChildEnded,
                                       {std::to_string(exitCode)});
        if (FSelfTestRun)
            TestStatus->setText(text);
        else
            ShowMessage(Text(texts::HealthRefusedCaption), text);
    }
    // Reset before the controls are updated and FRunEnd is told, so that both find no self-test
    // under way.
    FSelfTestRun = false;
    UpdateControls();
    FRunEnd->Ended();
}

// Derives the state of the buttons and shortcuts from the runner and the record alone, so it can
// be called after any change, in any order. Whatever changes Running(), FRecord or FSelfTestRun
// should be followed by a call.
void THealthWindow::UpdateControls() {
    const bool running = Running();
    const bool hasData = FRecord && FRecord->HasData();
    ShortTestButton->setEnabled(!running && hasData);
    ExtendedTestButton->setEnabled(!running && hasData);
    // Only a self-test can be stopped here, and only once: the button goes off as soon as the
    // runner is stopping.
    StopButton->setEnabled(running && FSelfTestRun && !FRunner->Stopping());
    ActionStop->setEnabled(StopButton->isEnabled());
    RefreshButton->setEnabled(!running);
    // A record without data can still be saved: its report then holds the verdict, the reasons and
    // the message.
    ReportButton->setEnabled(!running && FRecord.has_value());
    ActionReport->setEnabled(ReportButton->isEnabled());
}

QString THealthWindow::ReportText() const {
    // Without a record there is no report, and the text is empty.
    if (!FRecord) return {};
    return Text(HealthReportText({FDevice, FDescription, FReadAt, FSelfTestResult}, *FRecord));
}

void THealthWindow::SaveReport() {
    // The action's state holds the conditions for saving, so a direct call obeys the same rule as
    // the button and Ctrl+S.
    if (!ActionReport->isEnabled()) return;
    const QString path = AskReportPath(this, HealthReportFileName(FReadAt));
    // An empty path means that no file was chosen, and nothing is written.
    if (!path.isEmpty()) SaveReportTo(path);
}

bool THealthWindow::SaveReportTo(const QString& path) {
    // The result is the reason for a failure, empty on success; a failure is shown to the user and
    // also returned as false.
    const std::string why = SaveReportFile(path, ReportText().toStdString());
    if (!why.empty()) ShowMessage(Text(texts::ReportDialogCaption), Text(why));
    return why.empty();
}

// A self-test is never left running behind a closed window: it is aborted first.
void THealthWindow::closeEvent(QCloseEvent* event) { FRunEnd->Close(event); }
