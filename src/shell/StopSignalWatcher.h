#pragma once
// Watches, from the event loop, for the requests from outside to end the
// program and reports each one as StopRequested().
#include <QObject>
#include <memory>

#include "platform/StopSignals.h"

class QSocketNotifier;

class TStopSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TStopSignalWatcher(QObject* parent = nullptr);
    ~TStopSignalWatcher() override;

    // True once a request has arrived, before the event loop has reported it:
    // a plain read, cheap enough to ask between two blocks.
    bool Caught() const { return FSignals.CaughtSignal() != 0; }

signals:
    void StopRequested();

private:
    void OnNotified();

    platform::StopSignals FSignals;
    QSocketNotifier* FNotifier;
};
