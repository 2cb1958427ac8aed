#pragma once
// The performance benchmark as a tool of the main window: its command in the
// file menu (the tool bar has no room left at the window's width) opens a
// benchmark window of its own, where the
// user chooses a drive or a device, the test size and the runs. The benchmark
// runs in a child, so the command stays available while a test of the main
// window runs.
#include <QString>
#include <memory>

#include "devicetools/DeviceSource.h"
#include "shell/ToolHost.h"

class QWidget;
class TPerformanceWindow;
class TTestForm;

// Opens a benchmark window, which `program` (a disktest) measures for, with the devices `devices` gives.
TPerformanceWindow* OpenPerformanceWindow(QWidget* parent, const TDeviceSource& devices);

class TPerformanceTool : public TTool {
public:
    TPerformanceTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices);

    QList<QAction*> FileEntries() const override { return {Action}; }
    bool EndForQuit() override;

    QAction* Action;  // also while a test of the main window runs

private:
    TTestForm& FForm;
    std::shared_ptr<const TDeviceSource> FDevices;
};
