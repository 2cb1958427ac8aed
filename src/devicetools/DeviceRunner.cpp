#include "devicetools/DeviceRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>

#include "engine/EventSchema.h"
#include "platform/PlatformTexts.h"
#ifdef Q_OS_WIN
#include "platform/DeviceNode.h"
#endif
#include "widgets/QtText.h"
#include "devicetools/DeviceTexts.h"

namespace {

// pkexec's own exit codes: the user dismissed or failed the authentication, or was not authorised.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorised = 127;

// The helper installed with `program` (PREFIX/bin/disktest, PREFIX/libexec/disktest/disktest-helper, as the
// polkit actions name it), else the one beside it (a build tree, the Windows package).
QString HelperOf(const QString& program) {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("disktest-helper.exe");
#else
    const QString name = QStringLiteral("disktest-helper");
#endif
    const QDir folder = QFileInfo(program).absoluteDir();
    const QString installed = QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../libexec/disktest/") + name));
    if (QFileInfo(installed).isExecutable()) return installed;
    return folder.absoluteFilePath(name);
}

}  // namespace

TDeviceRunner::TDeviceRunner(TDeviceCommand command, QString program, QObject* parent)
    : QObject(parent),
#ifdef Q_OS_WIN
      FReadAccess(platform::CheckReadAccess),
      FElevatedScan(new TElevatedScan(this)),
#endif
      FCommand(std::move(command)),
      FProgram(std::move(program)),
      FHelper(HelperOf(FProgram)) {
#ifdef Q_OS_WIN
    connect(FElevatedScan, &TElevatedScan::Line, this, &TDeviceRunner::TakeLine);
    connect(FElevatedScan, &TElevatedScan::Ended, this, [this](int exitCode) { Finish(exitCode, QString()); });
#endif
    for (QProcess* process : {&FChild, &FRelay}) {
        connect(process, &QProcess::readyReadStandardOutput, this, &TDeviceRunner::ReadLines);
        connect(process, &QProcess::finished, this, &TDeviceRunner::EndWhenAllGone);
    }
    connect(&FChild, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        FRelay.kill();  // nothing will come through it
        emit Refused(Formatted(FCommand.childFailed, {FChild.errorString().toStdString()}));
        EndWhenAllGone();
    });
    FEscalate.setSingleShot(true);
    connect(&FEscalate, &QTimer::timeout, this, [this] {
        if (!Running()) return;
        emit StopOverdue();
#ifdef Q_OS_WIN
        if (FElevated) {
            FElevatedScan->TryTerminate();  // refused to a user's window: the child ends at its next write
            return;
        }
#endif
        FChild.kill();  // refused for a root child: it ends at its next write
    });
}

TDeviceRunner::~TDeviceRunner() { StopAndWait(); }

bool TDeviceRunner::Running() const {
#ifdef Q_OS_WIN
    if (FElevatedScan->Running()) return true;
#endif
    return FChild.state() != QProcess::NotRunning || FRelay.state() != QProcess::NotRunning;
}

qint64 TDeviceRunner::ChildProcessId() const {
#ifdef Q_OS_WIN
    if (FElevatedScan->Running()) return FElevatedScan->ProcessId();
#endif
    return FChild.processId();
}

QString TDeviceRunner::RightsMessage(std::string_view why) const {
    const std::string path = FDevice.toStdString();
#ifdef Q_OS_WIN
    (void)why;
    return Formatted(FCommand.needsAdministrator, {path, path});
#else
    return Formatted(FCommand.needsRights, {path, why, path});
#endif
}

void TDeviceRunner::Start(const QString& device, bool asAdministrator) {
    if (Running()) return;
    FDevice = device;
    FStopStep = 0;
    FSawEvent = FSawSummary = false;
    QStringList arguments = QStringList{FCommand.option, device} + FCommand.more + QStringList{QStringLiteral("--json")};
    QString program = FProgram;
    FElevated = false;
#ifdef Q_OS_WIN
    // The system refuses the user: the helper starts elevated, its lines through a pipe. Only for what
    // the helper takes, a whole disk named \\.\PhysicalDriveN: never an image file, nor a volume.
    const std::string native = QDir::toNativeSeparators(device).toStdString();
    if (FCommand.mayElevate && (asAdministrator || FReadAccess(native) == platform::TReadAccess::AccessDenied)) {
        if (!platform::IsPlainDeviceNode(native)) {
            emit NeedsRights(RightsMessage({}));
            return;
        }
        StartElevated(device);
        return;
    }
    // A child refused all the same says so (exit 2), and the window adds how to get the rights.
#else
    // A path that does not exist is the command line's to report, as the user.
    const QFileInfo file(device);
    const bool allowed = file.isReadable() && (!FCommand.writes || file.isWritable());
    if (FCommand.mayElevate && (asAdministrator || (file.exists() && !allowed))) {
        if (file.isFile()) {
            emit NeedsRights(RightsMessage(texts::DeviceImageNotElevated));
            return;
        }
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        const QString relay = QStandardPaths::findExecutable(QStringLiteral("cat"));
        if (pkexec.isEmpty() || relay.isEmpty()) {
            emit NeedsRights(RightsMessage(texts::DeviceNoPkexec));
            return;
        }
        FElevated = true;
        arguments = QStringList{FHelper, FCommand.HelperOption(), device};  // its events are JSON lines, always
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

void TDeviceRunner::Stop() {
    if (!Running() || FStopStep > 0) return;
    FStopStep = 1;
    // A root or elevated child cannot be signalled by the user: its output closes instead.
    if (FElevated)
        CloseOutput();
    else
        FChild.terminate();
    FEscalate.start(FElevated ? std::max(FCommand.stopPatienceMs, StopStepMs) : FCommand.stopPatienceMs);
}

bool TDeviceRunner::StopAndWait() {
    if (!Running()) return true;
    Stop();
    FEscalate.stop();
#ifdef Q_OS_WIN
    if (FElevated) return StopElevatedAndWait();
#endif
    if (FElevated) {
        FRelay.waitForFinished(-1);
        // A read that a failing disk holds ends in its own time; the child writes next, then ends.
        if (FChild.waitForFinished(std::max(FCommand.stopPatienceMs, ElevatedPatienceMs))) return true;
    } else if (FChild.waitForFinished(FCommand.stopPatienceMs)) {
        return true;
    }
    FChild.kill();
    FChild.waitForFinished(-1);
    return false;
}

void TDeviceRunner::CloseOutput() {
#ifdef Q_OS_WIN
    if (FElevatedScan->Running()) {
        FElevatedScan->CloseOutput();
        return;
    }
#endif
    FRelay.kill();
}

void TDeviceRunner::TakeLine(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return;
    const QJsonObject object = document.object();
    const auto key = [](std::string_view text) { return QLatin1String(text.data(), static_cast<qsizetype>(text.size())); };
    if (object.value(key(engine::events::field::Test)).toString() != FCommand.test) return;
    FSawEvent = true;
    FSawSummary = FSawSummary ||
                  object.value(key(engine::events::field::Event)).toString() == key(engine::events::name::Summary);
    emit Line(line);
}

void TDeviceRunner::ReadLines() {
    QProcess& output = Output();
    while (output.canReadLine()) TakeLine(output.readLine().trimmed());
}

// The child and its relay are both gone: the last line, then what the end means.
void TDeviceRunner::EndWhenAllGone() {
    if (Running() || FEnded) return;
    FEnded = true;
    ReadLines();
    const QByteArray rest = Output().readAllStandardOutput().trimmed();
    if (!rest.isEmpty()) TakeLine(rest);
    const int exitCode = FChild.exitStatus() == QProcess::NormalExit ? FChild.exitCode() : -1;
    Finish(exitCode, QString::fromUtf8(FChild.readAllStandardError()).trimmed());
}

void TDeviceRunner::Finish(int exitCode, const QString& errors) {
    FEnded = true;
    FEscalate.stop();
#ifdef Q_OS_WIN
    const bool pkexecRefused = false;  // declined elevation is known at its start
#else
    const bool pkexecRefused = FElevated && (exitCode == PkexecDismissed || exitCode == PkexecNotAuthorised);
#endif
    if (pkexecRefused && !FSawEvent) {
        emit NeedsRights(RightsMessage(texts::DevicePkexecRefused));
    } else if (!FSawSummary && FStopStep == 0 && !errors.isEmpty()) {
#ifdef Q_OS_WIN
        emit Refused(errors + QStringLiteral("\n\n") + RightsMessage({}));
#else
        emit Refused(errors);
#endif
    }
    emit Ended(exitCode);
}

#ifdef Q_OS_WIN
void TDeviceRunner::StartElevated(const QString& device) {
    // The system's question belongs to the command's window; only the windows platform has a real one to give.
    const auto* window = qobject_cast<const QWidget*>(parent());
    const bool native = QGuiApplication::platformName() == QLatin1String("windows");
    const std::intptr_t windowId = window != nullptr && native ? static_cast<std::intptr_t>(window->window()->winId()) : 0;
    QString failure;
    switch (FElevatedScan->Start(FHelper, {FCommand.HelperOption(), QDir::toNativeSeparators(device)}, windowId, failure)) {
        case TElevatedScan::TStart::Started:
            FElevated = true;
            FEnded = false;
            break;
        case TElevatedScan::TStart::Cancelled:
            emit NeedsRights(RightsMessage({}));
            break;
        case TElevatedScan::TStart::Failed:
            emit Refused(Formatted(FCommand.childFailed, {failure.toStdString()}));
            break;
    }
}

// Its output is closed already (Stop): its next write fails and it ends. A read
// that a failing disk holds, or a probe that puts the device's content back,
// ends in its own time; past that the window lets it go rather than hang, and
// the child still ends at its next write.
bool TDeviceRunner::StopElevatedAndWait() {
    if (FElevatedScan->WaitForEnd(std::max(FCommand.stopPatienceMs, ElevatedPatienceMs))) return true;
    FElevatedScan->TryTerminate();
    if (FElevatedScan->WaitForEnd(StopStepMs)) return false;
    FElevatedScan->Abandon();
    return false;
}
#endif
