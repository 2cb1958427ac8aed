#pragma once
// Windows: the child of a command on a device (the surface scan, the capacity
// probe, its restore) started with an administrator's rights, when the user
// may not use the device. The system asks the user first (ShellExecuteEx,
// verb "runas"), and cannot hand such a child a standard output: the child,
// disktest-helper, is given the pipe that this window made and reads as its
// third argument (`disktest-helper --surface \\.\PhysicalDrive1 \\.\pipe\disktest-surface-...`),
// and writes its JSON lines there. A user's window cannot end an elevated
// process either: closing the pipe makes the child's next write fail, and it
// stops as the command line does when its reader goes away.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TElevatedProcess;
class TInboundPipe;
}  // namespace platform
class QWinEventNotifier;

class TElevatedScan : public QObject {
    Q_OBJECT
public:
    // How the program is started elevated: platform::TElevatedProcess, unless a test puts another way.
    using TStarter = std::function<std::unique_ptr<platform::TElevatedProcess>(
        const std::string& program, const std::vector<std::string>& arguments, std::intptr_t window)>;
    enum class TStart { Started, Cancelled, Failed };

    explicit TElevatedScan(QObject* parent);
    ~TElevatedScan() override;  // the pipe closed; a child still running ends at its next write

    void SetStarter(TStarter starter) { FStarter = std::move(starter); }
    // Starts `program` with `arguments` (the option first, "--surface", then the device) and the path of
    // a pipe of this window, where its lines go; the system's question belongs to `window`. Failed:
    // `failure` says why.
    TStart Start(const QString& program, const QStringList& arguments, std::intptr_t window, QString& failure);
    // Until the child has ended and all it wrote has been taken; Ended then follows.
    bool Running() const { return FProcess != nullptr; }
    qint64 ProcessId() const;
    // Closes the pipe: what the child writes next fails, and it ends (code 141).
    void CloseOutput();
    // Waits up to `milliseconds` for the child to end; true once it has (Ended emitted).
    bool WaitForEnd(int milliseconds);
    // Asks the system to end the child: refused for an elevated child, whose rights a user's window lacks.
    void TryTerminate();
    // Stops waiting for a child that does not end (a read held by a failing disk):
    // its handle is let go, Ended(-1) follows, and the child ends at its next write.
    void Abandon();

signals:
    void Line(const QByteArray& line);
    void Ended(int exitCode);

private:
    void TakeOutput();
    void ChildEnded();
    void EndIfAllDone();
    void ClosePipe();

    TStarter FStarter;
    std::unique_ptr<platform::TInboundPipe> FPipe;
    std::unique_ptr<platform::TElevatedProcess> FProcess;
    // Children of this object; each stops watching before its handle closes.
    QWinEventNotifier* FPipeWatch = nullptr;
    QWinEventNotifier* FProcessWatch = nullptr;
    QByteArray FPending;  // the start of a line still to come
    bool FChildEnded = false;
};
