#pragma once
// Runs the scan as a child: the command line `disktest --surface DEV --json`,
// as the user when the user may read the device, otherwise through pkexec
// (the package's polkit action), and hands over its events line by line. The
// window itself never runs as root.
//
// A stop asks the child to end (SIGTERM), as the command line expects, and it
// ends with a summary. A child that pkexec made root cannot be signalled by
// the user, so its output goes through a relay the user owns (cat): ending
// the relay closes the pipe, the child's next write fails, and the command
// line stops as it does whenever its reader goes away.
//
// On Windows a device the user may not open is scanned by a child started
// with an administrator's rights, which writes into a pipe that the window
// reads and closes to stop it (see TElevatedScan).
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include "surfacescan/SurfaceEvent.h"

#ifdef Q_OS_WIN
#include <functional>
#include <string>

#include "platform/ReadAccess.h"
#include "surfacescan/ElevatedScan.h"
#endif

class TSurfaceRunner : public QObject {
    Q_OBJECT
public:
    // How long a stop waits for each step before the next, harder one.
    static constexpr int StopStepMs = 3000;

    // `program`: the disktest to run (the window's own, usually).
    TSurfaceRunner(QString program, QObject* parent);
    ~TSurfaceRunner() override;  // ends the child and waits for it

    // Starts the scan of `device`; says NeedsRights instead when it cannot be read and no way to the rights exists.
    void Start(const QString& device);
    // Asks the child to end; returns at once. Ended follows.
    void Stop();
    // Ends the child, whatever it takes, and returns once it is gone.
    void StopAndWait();

    bool Running() const;
    bool Elevated() const { return FElevated; }
    // The child's process id while it runs, else 0.
    qint64 ChildProcessId() const;

#ifdef Q_OS_WIN
    // Whether the user may read a device: the system's answer, unless a test puts another.
    using TReadAccessCheck = std::function<platform::TReadAccess(const std::string& path)>;
    void SetReadAccessCheck(TReadAccessCheck check) { FReadAccess = std::move(check); }
    void SetElevatedStarter(TElevatedScan::TStarter starter) { FElevatedScan->SetStarter(std::move(starter)); }
#endif

signals:
    void Event(const TSurfaceEvent& event);
    // The rights are missing: the message says how to run the scan anyway.
    void NeedsRights(const QString& message);
    // The child could not scan (its standard error), or could not be started.
    void Refused(const QString& message);
    void Ended(int exitCode);

private:
    QProcess& Output() { return FElevated ? FRelay : FChild; }
    void ReadLines();
    void TakeEvent(const QByteArray& line);
    void CloseOutput();
    void EndWhenAllGone();
    void Finish(int exitCode, const QString& errors);
#ifdef Q_OS_WIN
    void StartElevated(const QString& device);
    void StopElevatedAndWait();

    TReadAccessCheck FReadAccess;
    TElevatedScan* FElevatedScan;
#endif

    QString FProgram;
    QString FDevice;
    QProcess FChild;
    QProcess FRelay;   // between a root child and the window
    QTimer FEscalate;  // the next step of a stop
    int FStopStep = 0;
    bool FElevated = false;
    bool FSawEvent = false;
    bool FSawSummary = false;
    bool FEnded = true;
};
