/*
 * Turns activity on the stop-signal handle into StopRequested(), emitted from the event loop.
 */
#include "shell/StopSignalWatcher.h"

#include <QSocketNotifier>

TStopSignalWatcher::TStopSignalWatcher(QObject* parent) : QObject(parent), FNotifier(nullptr) {
    // Where the system sends no stop requests there is nothing to watch.
    if (FSignals.NotifyHandle() < 0) return;
    FNotifier = new QSocketNotifier(static_cast<qintptr>(FSignals.NotifyHandle()), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignalWatcher::OnNotified);
}

TStopSignalWatcher::~TStopSignalWatcher() {
    // FSignals is destroyed before QObject deletes its child notifier, so watching the handle ends
    // here.
    if (FNotifier != nullptr) FNotifier->setEnabled(false);
}

void TStopSignalWatcher::OnNotified() {
    // A wake-up with nothing pending emits nothing.
    if (FSignals.TakePending()) emit StopRequested();
}
