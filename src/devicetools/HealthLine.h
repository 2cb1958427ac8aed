#pragma once
// The health line of a device tool's window (the scan, the probe): the
// device's health read once, quietly, beside the run: `disktest --sante DEV
// --json` as the user, never through pkexec nor elevated, so that nothing is
// asked of the user and the run is never held up. The label stays hidden
// unless the device gave health data; a child still running when the window
// goes is ended with it.
#include <QObject>
#include <QProcess>
#include <QString>

#include "platform/ChildJob.h"

class QLabel;

class THealthLine : public QObject {
    Q_OBJECT
public:
    // How long the child may take before it is ended and nothing is shown.
    static constexpr int PatienceMs = 20000;

    // `program`: the disktest to run; `label` shows the line once there is one.
    THealthLine(QString program, QLabel& label, QObject* parent);
    ~THealthLine() override;

    void Read(const QString& device);
    // "Santé : bon", or empty while there is none.
    const QString& Line() const { return FLine; }
    bool Reading() const { return FChild.state() != QProcess::NotRunning; }

signals:
    void Shown(const QString& line);

private:
    void Take();

    QString FProgram;
    QLabel& FLabel;
    QProcess FChild;
    platform::TChildJob FJob;  // the child ends with the program, should the window never end it
    QString FLine;
};
