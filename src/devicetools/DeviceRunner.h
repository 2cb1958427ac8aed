#pragma once
// Runs a command of the command line on a whole device as a child (the
// surface scan, `disktest --surface DEV --json`; the capacity probe and its
// restore), as the user when the user may use the device, and hands over its
// JSON events line by line. A device the user may not use goes to
// disktest-helper through pkexec (`pkexec disktest-helper --surface DEV`, the
// package's polkit actions), which takes the operation and the device and
// nothing else; an image file never does (its rights are its owner's). The
// window itself never runs as root.
//
// A stop asks the child to end (SIGTERM), as the command line expects, and it
// ends with a summary. A child that pkexec made root cannot be signalled by
// the user, so its output goes through a relay the user owns (cat): a stop
// ends the relay, the pipe closes, the child's next write fails, and the
// command line stops as it does whenever its reader goes away. Only when the
// child has not ended within the command's patience is it killed: the probe
// gets minutes, as it puts the device's content back before it ends.
//
// On Windows a device the user may not open is used by a child started with
// an administrator's rights, which writes into a pipe that the window reads
// and closes to stop it (see TElevatedScan).
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <string_view>

#ifdef Q_OS_WIN
#include <functional>
#include <string>

#include "platform/ReadAccess.h"
#include "devicetools/ElevatedScan.h"
#endif

// What the child runs, and how the window speaks of it.
struct TDeviceCommand {
    QString option;             // "--surface": the child runs `disktest OPTION DEV --json`
    QString test;               // the "test" of its JSON events: "surface"
    bool writes = false;        // it writes to the device: the user must be allowed to write there too
    int stopPatienceMs = 3000;  // how long a stopped child may take to end before it is killed
    std::string_view needsRights;         // Linux: the device, why the rights could not be had, the device
    std::string_view needsAdministrator;  // Windows: the device, the device
    std::string_view childFailed;         // the reason the child could not start
    // What follows the device for the program itself ("--autotest", "court"), and the helper's own
    // option for the same operation ("--autotest-court"), as the helper takes an operation and a device only.
    QStringList more;
    QString helperOption;  // empty: `option`
    const QString& HelperOption() const { return helperOption.isEmpty() ? option : helperOption; }
    // False for a command on a drive's folder: it runs as the user, whose rights are the folder's,
    // and the child says why it could not; only a device goes to the helper.
    bool mayElevate = true;
};

class TDeviceRunner : public QObject {
    Q_OBJECT
public:
    // The step of a stop of the surface scan, and the wait for an elevated child
    // held in a read that a failing disk takes long over.
    static constexpr int StopStepMs = 3000;
    static constexpr int ElevatedPatienceMs = 11 * StopStepMs;

    // `program`: the disktest to run (the window's own, usually); its disktest-helper is looked for
    // where it is installed beside it (../libexec/disktest), else in its own folder.
    TDeviceRunner(TDeviceCommand command, QString program, QObject* parent);
    ~TDeviceRunner() override;  // ends the child and waits for it

    // Starts the command on `device`; says NeedsRights instead when it cannot be used and no way to the
    // rights exists. `asAdministrator`: through pkexec whatever the user may do with the device (a
    // restore whose journal is root's).
    void Start(const QString& device, bool asAdministrator = false);
    // Asks the child to end; returns at once. Ended follows; StopOverdue first if it takes longer than the patience.
    void Stop();
    // Ends the child, whatever it takes, and returns once it is gone (Ended emitted): false when it had
    // to be killed or let go, not having ended within the patience.
    bool StopAndWait();

    bool Running() const;
    bool Elevated() const { return FElevated; }
    bool Stopping() const { return FStopStep > 0; }
    const TDeviceCommand& Command() const { return FCommand; }
    // Another command for the next start (the health's read, then a self-test); none while one runs.
    void SetCommand(TDeviceCommand command) {
        if (!Running()) FCommand = std::move(command);
    }
    // What runs with an administrator's rights for a device the user may not use.
    const QString& Helper() const { return FHelper; }
    // How long a stopped child may take to end: the command's own, unless a test puts another.
    void SetStopPatience(int milliseconds) { FCommand.stopPatienceMs = milliseconds; }
    // The child's process id while it runs, else 0.
    qint64 ChildProcessId() const;

#ifdef Q_OS_WIN
    // Whether the user may read a device: the system's answer, unless a test puts another.
    using TReadAccessCheck = std::function<platform::TReadAccess(const std::string& path)>;
    void SetReadAccessCheck(TReadAccessCheck check) { FReadAccess = std::move(check); }
    void SetElevatedStarter(TElevatedScan::TStarter starter) { FElevatedScan->SetStarter(std::move(starter)); }
#endif

signals:
    // One of the command's JSON events, a line as the child wrote it.
    void Line(const QByteArray& line);
    // The rights are missing: the message says how to run the command anyway.
    void NeedsRights(const QString& message);
    // The child could not do it (its standard error), or could not be started.
    void Refused(const QString& message);
    // A stopped child has not ended within the command's patience: it is killed next (if it can be).
    void StopOverdue();
    void Ended(int exitCode);

private:
    QProcess& Output() { return FElevated ? FRelay : FChild; }
    void ReadLines();
    void TakeLine(const QByteArray& line);
    void CloseOutput();
    void EndWhenAllGone();
    void Finish(int exitCode, const QString& errors);
    QString RightsMessage(std::string_view why) const;
#ifdef Q_OS_WIN
    void StartElevated(const QString& device);
    bool StopElevatedAndWait();

    TReadAccessCheck FReadAccess;
    TElevatedScan* FElevatedScan;
#endif

    TDeviceCommand FCommand;
    QString FProgram;
    QString FHelper;
    QString FDevice;
    QProcess FChild;
    QProcess FRelay;   // between a root child and the window
    QTimer FEscalate;  // the kill of a child that does not end
    int FStopStep = 0;
    bool FElevated = false;
    bool FSawEvent = false;
    bool FSawSummary = false;
    bool FEnded = true;
};
