#pragma once
// The window of one surface scan, a top-level window of its own: the map of
// the device's cells, live, with its legend; the speeds' graph; the time gone
// by and left; the lines of the unreadable runs; the summary; stop (Échap),
// the report (Ctrl+S) and close. The scan itself runs in a child (see
// TDeviceRunner); closing the window ends the child first.
#include <QWidget>

#include "surfacescan/SurfaceCells.h"
#include "surfacescan/SurfaceReport.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class TSurfaceMap;
class TDeviceRunner;
class TDeviceRunEnd;
class THealthLine;

class TSurfaceScanWindow : public QWidget {
    Q_OBJECT
public:
    // `program`: the disktest the child runs; `description` says what the device is.
    TSurfaceScanWindow(const QString& device, const QString& description, const QString& program, QWidget* parent);
    ~TSurfaceScanWindow() override;

    void Start();
    bool Running() const;
    const TSurfaceCells& Cells() const { return FCells; }
    const TSurfaceRecord& Record() const { return FRecord; }
    TDeviceRunner* Runner() const { return FRunner; }
    // How its run ends, as every device tool's does.
    TDeviceRunEnd& RunEnd() const { return *FRunEnd; }
    bool SaveReportTo(const QString& path);

    TSurfaceMap* Map;
    QWidget* Legend;
    QWidget* Chart;
    QLabel* DeviceLabel;
    QLabel* HealthLabel;  // the device's health, when it gave some
    QLabel* TimesLabel;
    QLabel* SummaryLabel;
    QListWidget* ErrorList;
    QPushButton* StopButton;
    QPushButton* ReportButton;
    QPushButton* CloseButton;
    QAction* ActionStop;
    QAction* ActionReport;

signals:
    // A message for the user (rights missing, the child refused): also shown in a box.
    void MessageShown(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Show(const TSurfaceEvent& event);
    void ShowMessage(const QString& caption, const QString& message);
    void Ended();
    void SaveReport();
    void UpdateControls();
    void DescribeMap();

    TSurfaceCells FCells;
    TSurfaceRecord FRecord;
    TDeviceRunner* FRunner;
    TDeviceRunEnd* FRunEnd;
    THealthLine* FHealth;
    bool FStarted = false;
    bool FStopRequested = false;
    bool FMessageShown = false;
};
