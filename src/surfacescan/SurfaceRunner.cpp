/*
 * Starts the scan's process, turns its output into events and reports its end once. Output arrives
 * through FChild, or through FRelay when the child runs under pkexec, and goes by ReadLines and
 * TakeEvent to the Event signal. Stop works in steps driven by FEscalate, while StopAndWait takes
 * the same steps by blocking. Both processes report their end to EndWhenAllGone, which acts when
 * neither runs any more, so that Ended comes after the last event.
 */
#include "surfacescan/SurfaceRunner.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "surfacescan/SurfaceTexts.h"

namespace {

// pkexec's own exit codes: the user dismissed or failed the authentication, or was not authorised.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorised = 127;

QString Formatted(std::string_view format, std::initializer_list<std::string_view> args) {
    return Text(platform::FormatText(format, args));
}

QString RightsMessage(const QString& device, std::string_view why) {
    const std::string path = device.toStdString();
#ifdef Q_OS_WIN
    (void)why;
    return Formatted(texts::SurfaceNeedsAdministrator, {path, path});
#else
    return Formatted(texts::SurfaceNeedsRights, {path, why, path});
#endif
}

}  // namespace

TSurfaceRunner::TSurfaceRunner(QString program, QObject* parent) : QObject(parent), FProgram(std::move(program)) {
    for (QProcess* process : {&FChild, &FRelay}) {
        connect(process, &QProcess::readyReadStandardOutput, this, &TSurfaceRunner::ReadLines);
        connect(process, &QProcess::finished, this, &TSurfaceRunner::EndWhenAllGone);
    }
    connect(&FChild, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A failed start brings no finished signal, so the end is handled here; the other errors
        // are left to the finished signal or have no bearing on the end.
        if (error != QProcess::FailedToStart) return;
        FRelay.kill();  // nothing will come through it
        emit Refused(Formatted(texts::SurfaceChildFailed, {FChild.errorString().toStdString()}));
        EndWhenAllGone();
    });
    FEscalate.setSingleShot(true);
    connect(&FEscalate, &QTimer::timeout, this, [this] {
        if (!Running()) return;
        // An elevated stop has one step more: SIGTERM at once, the relay closed after 3 s, the
        // kill after 6 s. A direct child is killed after 3 s.
        if (FElevated && FStopStep == 1) {
            ++FStopStep;
            CloseOutput();
            FEscalate.start(StopStepMs);
        } else {
            FChild.kill();
        }
    });
}

TSurfaceRunner::~TSurfaceRunner() { StopAndWait(); }

bool TSurfaceRunner::Running() const {
    // The relay counts too, as it may still hold lines when the child has gone.
    return FChild.state() != QProcess::NotRunning || FRelay.state() != QProcess::NotRunning;
}

void TSurfaceRunner::Start(const QString& device) {
    if (Running()) return;
    FDevice = device;
    FStopStep = 0;
    FSawEvent = FSawSummary = false;
    QStringList arguments{QStringLiteral("--surface"), device, QStringLiteral("--json")};
    QString program = FProgram;
    FElevated = false;
#ifndef Q_OS_WIN
    // A path that does not exist is the command line's to report, as the user.
    if (const QFileInfo file(device); file.exists() && !file.isReadable()) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        const QString relay = QStandardPaths::findExecutable(QStringLiteral("cat"));
        // Both programs are needed: without the relay a root child could not be stopped. FEnded
        // stays true on this way out, so no Ended follows NeedsRights.
        if (pkexec.isEmpty() || relay.isEmpty()) {
            emit NeedsRights(RightsMessage(device, texts::SurfaceNoPkexec));
            return;
        }
        FElevated = true;
        // The command becomes `pkexec disktest --surface DEV --json`.
        arguments.prepend(program);
        program = pkexec;
        // Has to be set before the child starts, as the pipe between the two is made then.
        FChild.setStandardOutputProcess(&FRelay);
        FEnded = false;
        FChild.start(program, arguments, QIODevice::ReadOnly);
        FRelay.start(relay, {}, QIODevice::ReadOnly);
        return;
    }
#endif
    // Windows: the child asks for nothing; without the rights it says so (exit 2), and the window adds how to get them.
    FEnded = false;
    FChild.start(program, arguments, QIODevice::ReadOnly);
}

void TSurfaceRunner::Stop() {
    // A second call changes nothing, so repeated clicks neither restart the timer nor skip a step.
    if (!Running() || FStopStep > 0) return;
    FStopStep = 1;
    FChild.terminate();
    FEscalate.start(StopStepMs);
}

void TSurfaceRunner::StopAndWait() {
    if (!Running()) return;
    Stop();
    // The waits below take the timer's place.
    FEscalate.stop();
    // A direct scan never starts the relay, so only the child is waited for.
    if (FChild.waitForFinished(StopStepMs) && (!FElevated || FRelay.waitForFinished(StopStepMs))) return;
    if (FElevated) {
        CloseOutput();
        // The relay runs as the user, so the kill reaches it and the wait can go without a limit.
        FRelay.waitForFinished(-1);
        // A read that a failing disk holds ends in its own time; the child writes next, then ends.
        if (FChild.waitForFinished(10 * StopStepMs)) return;
    }
    FChild.kill();
    FChild.waitForFinished(-1);
}

void TSurfaceRunner::CloseOutput() { FRelay.kill(); }

void TSurfaceRunner::TakeEvent(const QByteArray& line) {
    const std::optional<TSurfaceEvent> event = ParseSurfaceEvent(line);
    if (!event) return;
    FSawEvent = true;
    FSawSummary = FSawSummary || event->kind == TSurfaceEventKind::Summary;
    emit Event(*event);
}

void TSurfaceRunner::ReadLines() {
    // Takes whole lines only; a part of a line stays in the buffer until the rest arrives or the
    // process ends.
    QProcess& output = Output();
    while (output.canReadLine()) TakeEvent(output.readLine().trimmed());
}

// The child and its relay are both gone: the last line, then what the end means.
void TSurfaceRunner::EndWhenAllGone() {
    // Runs once for each process that ends: the first call finds the other still running, and
    // FEnded keeps a further call from reporting the end twice.
    if (Running() || FEnded) return;
    FEnded = true;
    FEscalate.stop();
    ReadLines();
    // A last line without a line end is not seen by canReadLine, so it is taken here.
    const QByteArray rest = Output().readAllStandardOutput().trimmed();
    if (!rest.isEmpty()) TakeEvent(rest);
    // A child that crashed or was killed has no exit code of its own and is reported as -1.
    const int exitCode = FChild.exitStatus() == QProcess::NormalExit ? FChild.exitCode() : -1;
    const QString errors = QString::fromUtf8(FChild.readAllStandardError()).trimmed();
    // The two codes mean a refusal by pkexec only if no event came: after one, the scan had
    // clearly been running.
    if (FElevated && !FSawEvent && (exitCode == PkexecDismissed || exitCode == PkexecNotAuthorised)) {
        emit NeedsRights(RightsMessage(FDevice, texts::SurfacePkexecRefused));
    } else if (!FSawSummary && FStopStep == 0 && !errors.isEmpty()) {
#ifdef Q_OS_WIN
        emit Refused(errors + QStringLiteral("\n\n") + RightsMessage(FDevice, {}));
#else
        emit Refused(errors);
#endif
    }
    emit Ended(exitCode);
}
