#pragma once
// The surface scan as a tool of the main window: its command in the file menu
// and on the tool bar, the device dialog, then a scan window of its own for
// the device chosen. The scan runs in a child, so the command stays available
// while a test of the main window runs, and each scan has its own window.
#include <QString>
#include <memory>

#include "devicetools/DeviceSource.h"
#include "shell/ToolHost.h"

class QWidget;
class TSurfaceScanWindow;
class TTestForm;

// Shows the dialog with the devices `list` gives; on OK opens and starts the
// scan window, which `program` (a disktest) scans for, and returns it; nothing on Annuler.
TSurfaceScanWindow* ScanSurface(QWidget* parent, const TDeviceLister& list, const QString& program);

class TSurfaceScanTool : public TTool {
public:
    TSurfaceScanTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices);

    QList<QAction*> FileEntries() const override { return {Action}; }
    QAction* ToolBarEntry() const override { return Action; }
    bool EndForQuit() override;

    QAction* Action;  // also while a test of the main window runs

private:
    TTestForm& FForm;
    std::shared_ptr<const TDeviceSource> FDevices;
};
