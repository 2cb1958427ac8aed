#pragma once
// The window of a device's health, a top-level window of its own: the
// verdict in French with its reasons, the identity, the overall assessment,
// the figures that matter with their raw values, the whole attribute table
// (folded until asked for), and the self-tests: a short or an extended one
// started, its progress and the time left, its result and the self-test log;
// a stop aborts it (Échap). The report (Ctrl+S) holds the health section. The
// reads and the self-tests run in a child (`disktest --sante DEV --json`, see
// TDeviceRunner), through pkexec or elevated where the user may not use the device.
#include <QDateTime>
#include <QWidget>

#include "devicetools/HealthRecord.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TDeviceRunner;
class TDeviceRunEnd;

class THealthWindow : public QWidget {
    Q_OBJECT
public:
    enum class TSelfTest { Short, Extended };

    // `program`: the disktest the child runs; `description` says what the device is.
    THealthWindow(const QString& device, const QString& description, const QString& program, QWidget* parent);
    ~THealthWindow() override;

    // Reads the health (again).
    void Start();
    void StartSelfTest(TSelfTest test);
    bool Running() const;
    bool SelfTestRunning() const { return FSelfTestRun; }
    // The health last read, if any.
    const std::optional<THealthRecord>& Record() const { return FRecord; }
    TDeviceRunner* Runner() const { return FRunner; }
    TDeviceRunEnd& RunEnd() const { return *FRunEnd; }
    QString ReportText() const;
    bool SaveReportTo(const QString& path);

    QLabel* DeviceLabel;
    QLabel* VerdictLabel;
    QLabel* ReasonsLabel;
    QLabel* MessageLabel;
    QWidget* Identity;
    QLabel* MakerValue;
    QLabel* ModelValue;
    QLabel* SerialValue;
    QLabel* FirmwareValue;
    QLabel* CapacityValue;
    QLabel* InterfaceValue;
    QLabel* RotationValue;
    QLabel* AssessmentValue;
    QTreeWidget* Figures;
    QToolButton* AttributesToggle;
    QTreeWidget* Attributes;
    QPushButton* ShortTestButton;
    QPushButton* ExtendedTestButton;
    QPushButton* StopButton;
    QProgressBar* TestProgress;
    QLabel* TestStatus;
    QTreeWidget* TestLog;
    QPushButton* RefreshButton;
    QPushButton* ReportButton;
    QPushButton* CloseButton;
    QAction* ActionStop;
    QAction* ActionReport;

signals:
    // A message for the user (rights missing, the child refused): also shown in a box.
    void MessageShown(const QString& message);
    // The health was read and is shown.
    void Shown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const THealthRecord& record);
    void ShowSelfTest(const TSelfTestEvent& event);
    void ShowMessage(const QString& caption, const QString& message);
    void Ended(int exitCode);
    void SaveReport();
    void UpdateControls();

    QString FDevice;
    QString FDescription;
    std::optional<THealthRecord> FRecord;
    TDeviceRunner* FRunner;
    TDeviceRunEnd* FRunEnd;
    QDateTime FReadAt;
    QDateTime FSelfTestStartedAt;
    std::optional<int> FSelfTestStartPercent;
    QString FSelfTestResult;              // the last self-test's end, as the device said it
    bool FSelfTestRun = false;  // the child under way runs a self-test
    bool FAnswered = false;     // the child under way gave its answer
    bool FMessageShown = false;
    bool FAsAdministrator = false;       // the device answered only through pkexec or elevated
    bool FRetryAsAdministrator = false;  // it refused the user: asked again with the rights at the child's end
};
