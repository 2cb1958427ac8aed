#include "shell/StopSignalWatcher.h"

#include <QSocketNotifier>

TStopSignalWatcher::TStopSignalWatcher(QObject* parent)
    : QObject(parent),
      FNotifier(new QSocketNotifier(static_cast<qintptr>(FSignals.NotifyHandle()), QSocketNotifier::Read, this)) {
    connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignalWatcher::OnNotified);
}

TStopSignalWatcher::~TStopSignalWatcher() { FNotifier->setEnabled(false); }

void TStopSignalWatcher::OnNotified() {
    if (FSignals.TakePending()) emit StopRequested();
}
