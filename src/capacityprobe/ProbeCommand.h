#pragma once
// The command that probes the real capacity of a device: the device dialog,
// then a probe window of its own for the device chosen. And, at start, the
// offer to restore what interrupted probes left in their journals.
#include <QString>
#include <vector>

#include "capacityprobe/InterruptedProbes.h"
#include "surfacescan/SurfaceScanCommand.h"

class QWidget;
class TProbeWindow;

// Shows the dialog with the devices `list` gives; on OK opens and starts the
// probe window, which `program` (a disktest) probes for, and returns it; nothing on Annuler.
TProbeWindow* ProbeCapacity(QWidget* parent, const TDeviceLister& list, const QString& program);

// Asks, for each journal, whether to restore its device now; Oui opens a
// window that restores it (through pkexec for a journal of root's). A journal
// whose name does not say its device only gets the command to run. Returns the
// restore windows opened.
std::vector<TProbeWindow*> OfferRestores(QWidget* parent, const std::vector<TInterruptedProbe>& probes,
                                         const QString& program);
