#pragma once
// The capacity probe as a tool of the main window: its command in the file
// menu and on the tool bar, the device dialog, then a probe window of its own
// for the device chosen; and, at start, the offer to restore what interrupted
// probes left in their journals. The probe runs in a child, so the command
// stays available while a test of the main window runs, and each probe has
// its own window.
#include <QString>
#include <memory>
#include <vector>

#include "capacityprobe/InterruptedProbes.h"
#include "devicetools/DeviceSource.h"
#include "shell/ToolHost.h"

class QWidget;
class TProbeWindow;
class TTestForm;

// Shows the dialog with the devices `list` gives; on OK opens and starts the
// probe window, which `program` (a disktest) probes for, and returns it; nothing on Annuler.
TProbeWindow* ProbeCapacity(QWidget* parent, const TDeviceLister& list, const QString& program);

// Asks, for each journal, whether to restore its device now; Oui opens a
// window that restores it (through pkexec for a journal of root's). A journal
// whose name does not say its device only gets the command to run. Returns the
// restore windows opened.
std::vector<TProbeWindow*> OfferRestores(QWidget* parent, const std::vector<TInterruptedProbe>& probes,
                                         const QString& program);

class TCapacityProbeTool : public TTool {
public:
    TCapacityProbeTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices);

    QList<QAction*> FileEntries() const override { return {Action}; }
    QAction* ToolBarEntry() const override { return Action; }
    bool EndForQuit() override;

    // Offers to restore the devices of the probes that were interrupted (their journals remain).
    void OfferInterruptedRestores();

    QAction* Action;  // also while a test of the main window runs

private:
    TTestForm& FForm;
    std::shared_ptr<const TDeviceSource> FDevices;
};
