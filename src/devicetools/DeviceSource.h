#pragma once
// Where the device tools find their devices and their child: the whole devices
// their dialog offers, and the disktest that scans, probes or restores for
// them. Start-up gives the platform's list and this program; a test, its own.
#include <QCoreApplication>
#include <QString>
#include <functional>
#include <vector>

#include "platform/DeviceList.h"

using TDeviceLister = std::function<std::vector<platform::TDeviceInfo>()>;

struct TDeviceSource {
    TDeviceLister List;
    QString ChildProgram;  // this program, unless set

    QString ChildProgramPath() const {
        return ChildProgram.isEmpty() ? QCoreApplication::applicationFilePath() : ChildProgram;
    }
};
