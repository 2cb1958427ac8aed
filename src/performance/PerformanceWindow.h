#pragma once
// The window of the performance benchmark, a top-level window of its own: the
// drive (a test file in its free space, deleted after) or the device (read
// only) to measure, the test size and the runs; the grid of the four patterns
// read and written (MB/s, IOPS, mean and 99th percentile latency), a flagged
// figure shown as such; the card's classes (C/U/V, A1/A2); the lines of the
// run and its summary; start, stop (Échap), the report (Ctrl+S) and close.
// The benchmark runs in a child, `disktest --performances ... --json` (see
// TDeviceRunner); closing the window ends the child first, and the child
// deletes its test file as it ends.
#include <QString>
#include <QWidget>
#include <cstdint>

#include "devicetools/DeviceSource.h"
#include "performance/PerformanceEvent.h"
#include "performance/PerformanceReport.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TDeviceRunner;
class TDeviceRunEnd;

class TPerformanceWindow : public QWidget {
    Q_OBJECT
public:
    // `program`: the disktest the child runs; `devices` lists what the device dialog offers.
    TPerformanceWindow(const QString& program, TDeviceLister devices, QWidget* parent);
    ~TPerformanceWindow() override;

    // What is measured next: a drive (its root or a folder on it), or a whole device read only.
    void SetDrive(const QString& drive);
    void SetDevice(const QString& device, const QString& description);
    // The settings of the next run; `sizeBytes` is added to the sizes offered when it is not one of them.
    void SetSettings(std::int64_t sizeBytes, int runs, int seconds);
    // Runs the benchmark on the target chosen; nothing without one or while it runs.
    void Start();
    bool Running() const;
    const TPerformanceRecord& Record() const { return FRecord; }
    TDeviceRunner* Runner() const { return FRunner; }
    TDeviceRunEnd& RunEnd() const { return *FRunEnd; }
    bool SaveReportTo(const QString& path);
    // The grid's cell of a figure.
    QString CellText(int row, TGridSide side) const;

    QLabel* TargetLabel;
    QPushButton* DriveButton;
    QPushButton* DeviceButton;
    QComboBox* SizeBox;
    QSpinBox* RunsBox;
    QSpinBox* SecondsBox;
    QTableWidget* Grid;
    QLabel* ClassesLabel;
    QLabel* SummaryLabel;
    QListWidget* ErrorList;
    QPushButton* StartButton;
    QPushButton* StopButton;
    QPushButton* ReportButton;
    QPushButton* CloseButton;
    QAction* ActionStop;
    QAction* ActionReport;

signals:
    // A message for the user (rights missing, the child refused): also shown in a box.
    void MessageShown(const QString& message);
    // The child has ended and the window shows how.
    void RunEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ChooseDrive();
    void ChooseDevice();
    void Show(const TPerformanceEvent& event);
    void ShowFigure(int cell);
    void ClearGrid();
    void ShowMessage(const QString& caption, const QString& message);
    void Ended();
    void SaveReport();
    void UpdateControls();

    TDeviceLister FDevices;
    QString FTarget;
    QString FDescription;
    bool FDevice = false;
    TPerformanceRecord FRecord;
    TDeviceRunner* FRunner;
    TDeviceRunEnd* FRunEnd;
    bool FStarted = false;
    bool FStopRequested = false;
    bool FMessageShown = false;
};
