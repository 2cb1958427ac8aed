#pragma once
// The command that scans the surface of a device: the device dialog, then a
// scan window of its own for the device chosen.
#include <QString>
#include <functional>
#include <vector>

#include "platform/DeviceList.h"

class QWidget;
class TSurfaceScanWindow;

using TDeviceLister = std::function<std::vector<platform::TDeviceInfo>()>;

// Shows the dialog with the devices `list` gives; on OK opens and starts the
// scan window, which `program` (a disktest) scans for, and returns it; nothing on Annuler.
TSurfaceScanWindow* ScanSurface(QWidget* parent, const TDeviceLister& list, const QString& program);
