#include "devicetools/DeviceRunEnd.h"

#include <QCloseEvent>
#include <QWidget>

#include "devicetools/DeviceRunner.h"

TDeviceRunEnd::TDeviceRunEnd(QWidget& window, TDeviceRunner& runner, std::function<void()> stopping,
                             std::function<bool()> mayStop)
    : QObject(&window), FWindow(window), FRunner(runner), FStopping(std::move(stopping)), FMayStop(std::move(mayStop)) {}

bool TDeviceRunEnd::Stop() {
    if (!FRunner.Running() || FRunner.Stopping() || !FMayStop()) return false;
    FRunner.Stop();
    FStopping();
    return true;
}

void TDeviceRunEnd::Close(QCloseEvent* event) {
    if (!FRunner.Running()) {
        event->accept();
        return;
    }
    Stop();
    // A child that only reads (the scan) ends within seconds: waited for in place.
    if (!FRunner.Command().writes) {
        FRunner.StopAndWait();
        event->accept();
        return;
    }
    // Put back what it wrote, or end a restore: the window shows it until then.
    event->ignore();
    FCloseWhenEnded = true;
}

void TDeviceRunEnd::Ended() {
    if (FCloseWhenEnded) FWindow.close();
}

bool TDeviceRunEnd::EndForQuit(const std::function<void()>& ended) {
    if (!FRunner.Running()) return false;
    FWindow.close();
    if (!FRunner.Running()) return false;
    if (!FEndAwaited) {
        FEndAwaited = true;
        connect(&FRunner, &TDeviceRunner::Ended, this, [ended] { ended(); }, Qt::SingleShotConnection);
    }
    return true;
}
