#include "surfacescan/SurfaceRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWidget>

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

TSurfaceRunner::TSurfaceRunner(QString program, QObject* parent)
    : QObject(parent),
      FProgram(std::move(program))
#ifdef Q_OS_WIN
      ,
      FReadAccess(platform::CheckReadAccess),
      FElevatedScan(new TElevatedScan(this))
#endif
{
#ifdef Q_OS_WIN
    connect(FElevatedScan, &TElevatedScan::Line, this, &TSurfaceRunner::TakeEvent);
    connect(FElevatedScan, &TElevatedScan::Ended, this, [this](int exitCode) { Finish(exitCode, QString()); });
#endif
    for (QProcess* process : {&FChild, &FRelay}) {
        connect(process, &QProcess::readyReadStandardOutput, this, &TSurfaceRunner::ReadLines);
        connect(process, &QProcess::finished, this, &TSurfaceRunner::EndWhenAllGone);
    }
    connect(&FChild, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        FRelay.kill();  // nothing will come through it
        emit Refused(Formatted(texts::SurfaceChildFailed, {FChild.errorString().toStdString()}));
        EndWhenAllGone();
    });
    FEscalate.setSingleShot(true);
    connect(&FEscalate, &QTimer::timeout, this, [this] {
        if (!Running()) return;
#ifdef Q_OS_WIN
        if (FElevated) {
            FElevatedScan->TryTerminate();  // refused to a user's window: the child ends at its next write
            return;
        }
#endif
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
#ifdef Q_OS_WIN
    if (FElevatedScan->Running()) return true;
#endif
    return FChild.state() != QProcess::NotRunning || FRelay.state() != QProcess::NotRunning;
}

qint64 TSurfaceRunner::ChildProcessId() const {
#ifdef Q_OS_WIN
    if (FElevatedScan->Running()) return FElevatedScan->ProcessId();
#endif
    return FChild.processId();
}

void TSurfaceRunner::Start(const QString& device) {
    if (Running()) return;
    FDevice = device;
    FStopStep = 0;
    FSawEvent = FSawSummary = false;
    QStringList arguments{QStringLiteral("--surface"), device, QStringLiteral("--json")};
    QString program = FProgram;
    FElevated = false;
#ifdef Q_OS_WIN
    // The system refuses the user: the child starts elevated, its lines through a pipe.
    if (FReadAccess(QDir::toNativeSeparators(device).toStdString()) == platform::TReadAccess::AccessDenied) {
        StartElevated(device);
        return;
    }
    // A child refused all the same says so (exit 2), and the window adds how to get the rights.
#else
    // A path that does not exist is the command line's to report, as the user.
    if (const QFileInfo file(device); file.exists() && !file.isReadable()) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        const QString relay = QStandardPaths::findExecutable(QStringLiteral("cat"));
        if (pkexec.isEmpty() || relay.isEmpty()) {
            emit NeedsRights(RightsMessage(device, texts::SurfaceNoPkexec));
            return;
        }
        FElevated = true;
        arguments.prepend(program);
        program = pkexec;
        FChild.setStandardOutputProcess(&FRelay);
        FEnded = false;
        FChild.start(program, arguments, QIODevice::ReadOnly);
        FRelay.start(relay, {}, QIODevice::ReadOnly);
        return;
    }
#endif
    FEnded = false;
    FChild.start(program, arguments, QIODevice::ReadOnly);
}

void TSurfaceRunner::Stop() {
    if (!Running() || FStopStep > 0) return;
    FStopStep = 1;
#ifdef Q_OS_WIN
    if (FElevated) {
        FElevatedScan->CloseOutput();
        FEscalate.start(StopStepMs);
        return;
    }
#endif
    FChild.terminate();
    FEscalate.start(StopStepMs);
}

void TSurfaceRunner::StopAndWait() {
    if (!Running()) return;
    Stop();
    FEscalate.stop();
#ifdef Q_OS_WIN
    if (FElevated) {
        StopElevatedAndWait();
        return;
    }
#endif
    if (FChild.waitForFinished(StopStepMs) && (!FElevated || FRelay.waitForFinished(StopStepMs))) return;
    if (FElevated) {
        CloseOutput();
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
    QProcess& output = Output();
    while (output.canReadLine()) TakeEvent(output.readLine().trimmed());
}

// The child and its relay are both gone: the last line, then what the end means.
void TSurfaceRunner::EndWhenAllGone() {
    if (Running() || FEnded) return;
    FEnded = true;
    ReadLines();
    const QByteArray rest = Output().readAllStandardOutput().trimmed();
    if (!rest.isEmpty()) TakeEvent(rest);
    const int exitCode = FChild.exitStatus() == QProcess::NormalExit ? FChild.exitCode() : -1;
    Finish(exitCode, QString::fromUtf8(FChild.readAllStandardError()).trimmed());
}

void TSurfaceRunner::Finish(int exitCode, const QString& errors) {
    FEnded = true;
    FEscalate.stop();
#ifdef Q_OS_WIN
    const bool pkexecRefused = false;  // declined elevation is known at its start
#else
    const bool pkexecRefused = FElevated && (exitCode == PkexecDismissed || exitCode == PkexecNotAuthorised);
#endif
    if (pkexecRefused && !FSawEvent) {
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

#ifdef Q_OS_WIN
void TSurfaceRunner::StartElevated(const QString& device) {
    // The system's question belongs to the scan's window; only the windows platform has a real one to give.
    const auto* window = qobject_cast<const QWidget*>(parent());
    const bool native = QGuiApplication::platformName() == QLatin1String("windows");
    const std::intptr_t windowId = window != nullptr && native ? static_cast<std::intptr_t>(window->window()->winId()) : 0;
    QString failure;
    switch (FElevatedScan->Start(FProgram, device, windowId, failure)) {
        case TElevatedScan::TStart::Started:
            FElevated = true;
            FEnded = false;
            break;
        case TElevatedScan::TStart::Cancelled:
            emit NeedsRights(RightsMessage(device, {}));
            break;
        case TElevatedScan::TStart::Failed:
            emit Refused(Formatted(texts::SurfaceChildFailed, {failure.toStdString()}));
            break;
    }
}

// Its output is closed already (Stop): its next write fails and it ends. A read
// that a failing disk holds ends in its own time; past that the window lets it
// go rather than hang, and the child still ends at its next write.
void TSurfaceRunner::StopElevatedAndWait() {
    if (FElevatedScan->WaitForEnd(11 * StopStepMs)) return;
    FElevatedScan->TryTerminate();
    if (FElevatedScan->WaitForEnd(StopStepMs)) return;
    FElevatedScan->Abandon();
}
#endif
