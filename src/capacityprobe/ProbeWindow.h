#pragma once
// The window of one capacity probe (or of the restore of an interrupted one),
// a top-level window of its own: the map of the probed places, live, with its
// legend; the step under way; the time gone by; the result line with its
// icon; the probe's error and notice lines; stop (Échap), the report (Ctrl+S)
// and close. The probe runs in a child (see TDeviceRunner). A stop lets the
// child put the device's content back before it ends: the window waits for
// it, minutes if need be, and closing the window stops first and closes once
// the child has ended. When the child could not restore (killed, device
// gone), the window says that the journal remains and how to restore it.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "capacityprobe/ProbeCells.h"
#include "capacityprobe/ProbeReport.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class TDeviceRunner;
class TDeviceRunEnd;
class THealthLine;
class TProbeMap;
struct TProbeEvent;

class TProbeWindow : public QWidget {
    Q_OBJECT
public:
    enum class TMode { Probe, Restore };
    // How long a stopped probe may take to put the content back before it is killed.
    static constexpr int StopPatienceMs = 120000;

    // `program`: the disktest the child runs; `description` says what the device is.
    TProbeWindow(TMode mode, const QString& device, const QString& description, const QString& program, QWidget* parent);
    ~TProbeWindow() override;

    // The restore's journal, known before the child starts: what the end is checked against.
    void SetJournal(const QString& path) { FJournal = path; }
    // `asAdministrator`: through pkexec whatever the user may do with the device (a journal of root's).
    void Start(bool asAdministrator = false);
    bool Running() const;
    const TProbeCells& Cells() const { return FCells; }
    const TProbeRecord& Record() const { return FRecord; }
    const QString& Journal() const { return FJournal; }
    TDeviceRunner* Runner() const { return FRunner; }
    // How its run ends, as every device tool's does.
    TDeviceRunEnd& RunEnd() const { return *FRunEnd; }
    bool SaveReportTo(const QString& path);

    TProbeMap* Map;
    QWidget* Legend;
    QLabel* DeviceLabel;
    QLabel* HealthLabel;  // the device's health, when it gave some
    QLabel* StepLabel;
    QLabel* TimesLabel;
    QLabel* ResultIcon;
    QLabel* SummaryLabel;
    QListWidget* LineList;
    QPushButton* StopButton;
    QPushButton* ReportButton;
    QPushButton* CloseButton;
    QAction* ActionStop;
    QAction* ActionReport;

signals:
    // A message for the user (rights missing, the child refused): also shown in a box.
    void MessageShown(const QString& message);
    // The child has ended, and the window shows how.
    void Finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const TProbeEvent& event);
    void ShowStep(const QString& step, int round);
    // The summary line until the result: what the step under way does.
    void ShowUnderWay(const QString& step);
    // Rights missing or the child refused: said in a box, and as the step when nothing began.
    void ShowRefusal(const QString& caption, const QString& message);
    void ShowResult();
    void AddLine(const QString& line);
    void ShowMessage(const QString& caption, const QString& message);
    void Ended(int exitCode);
    void SaveReport();
    void UpdateControls();
    void UpdateTimes();
    void DescribeMap();
    QString RestoreCommand() const;

    TMode FMode;
    TProbeCells FCells;
    TProbeRecord FRecord;
    TDeviceRunner* FRunner;
    TDeviceRunEnd* FRunEnd;
    THealthLine* FHealth;
    QString FJournal;              // the probe's journal, once it said where
    std::int64_t FPlaceBytes = 0;  // a place's length, once the probe said it
    QString FStep;                 // the step under way, as the label shows it
    QElapsedTimer FClock;
    QTimer FTick;
    bool FStarted = false;
    bool FBegan = false;    // the child said it started, or a step: until then it has written nothing
    bool FRefused = false;  // the child, or the rights it needs, were refused
    bool FStopRequested = false;
    bool FMessageShown = false;
};
