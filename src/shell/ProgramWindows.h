#pragma once
// The program's windows as start-up makes them: the main window, then the disk
// and the folder dialogs, and the watch that turns an interrupt, a termination
// or a hang-up into a stop, as closing the window is. The global instances
// point at them for as long as this lives. The dialogs start at the folder and
// the drive chosen last time, and the free-space test's option as it was left.
#include <memory>

#include "platform/SystemServices.h"

class TProgramSettings;
class TStopSignalWatcher;
class TTestForm;

class TProgramWindows {
public:
    explicit TProgramWindows(const platform::SystemServices& services = platform::RealSystemServices());
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TTestForm& Form() { return *FForm; }

private:
    void RememberChoices();

    std::unique_ptr<TProgramSettings> FSettings;  // outlives the windows that write to it
    std::unique_ptr<TTestForm> FForm;
    std::unique_ptr<TStopSignalWatcher> FStopSignals;
};
