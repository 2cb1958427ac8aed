#pragma once
// The health of a disk as a tool of the main window: its command in the file
// menu and on the tool bar, the device dialog, then a health window of its
// own for the device chosen. The health is read in a child, so the command
// stays available while a test of the main window runs.
#include <QString>
#include <memory>

#include "devicetools/DeviceSource.h"
#include "shell/ToolHost.h"

class QWidget;
class THealthWindow;
class TTestForm;

// Shows the dialog with the devices `list` gives; on OK opens the health window, which `program`
// (a disktest) reads the health for, starts the read and returns it; nothing on Annuler.
THealthWindow* ShowHealth(QWidget* parent, const TDeviceLister& list, const QString& program);

class THealthTool : public TTool {
public:
    THealthTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices);

    QList<QAction*> FileEntries() const override { return {Action}; }
    QAction* ToolBarEntry() const override { return Action; }
    bool EndForQuit() override;

    QAction* Action;  // also while a test of the main window runs

private:
    TTestForm& FForm;
    std::shared_ptr<const TDeviceSource> FDevices;
};
