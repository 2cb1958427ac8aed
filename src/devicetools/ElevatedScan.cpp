/*
 * Starts one elevated child at a time and turns the bytes it writes into a pipe into Line signals.
 * Two notifiers drive the work, one for output in the pipe and one for the end of the process, and
 * they may fire in either order. Ended goes out once the process has ended and the pipe is closed;
 * Abandon alone emits it without waiting for the child.
 */
#include "devicetools/ElevatedScan.h"

#include <QDir>
#include <QWinEventNotifier>

#include "platform/ElevatedProcess.h"
#include "platform/InboundPipe.h"

namespace {

Qt::HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<Qt::HANDLE>(handle); }

std::unique_ptr<platform::TElevatedProcess> StartWithTheSystem(const std::string& program,
                                                               const std::vector<std::string>& arguments,
                                                               std::intptr_t window) {
    return std::make_unique<platform::TElevatedProcess>(program, arguments, window);
}

// Stops watching at once; the notifier itself goes later, as its own signal may be under way.
void Unwatch(QWinEventNotifier*& watch) {
    if (watch == nullptr) return;
    watch->setEnabled(false);
    watch->deleteLater();
    watch = nullptr;
}

}  // namespace

TElevatedScan::TElevatedScan(QObject* parent) : QObject(parent), FStarter(StartWithTheSystem) {}

TElevatedScan::~TElevatedScan() {
    // The members close their handles before the QObject base deletes its children, so the
    // notifiers must be off by then.
    Unwatch(FPipeWatch);
    Unwatch(FProcessWatch);
}

TElevatedScan::TStart TElevatedScan::Start(const QString& program, const QStringList& arguments, std::intptr_t window,
                                           QString& failure) {
    if (Running() || arguments.isEmpty()) return TStart::Failed;
    try {
        // Named after the command: "disktest-surface", "disktest-capacite".
        FPipe = std::make_unique<platform::TInboundPipe>("disktest-" + arguments.front().mid(2).toStdString());
        std::vector<std::string> all;
        for (const QString& argument : arguments) all.push_back(argument.toStdString());
        all.push_back(FPipe->Path());  // disktest-helper's third argument: where its lines go
        FProcess = FStarter(QDir::toNativeSeparators(program).toStdString(), all, window);
    } catch (const platform::ElevationCancelledError&) {
        // FProcess is still null here, so Running() stays false and another Start can follow.
        FPipe.reset();
        return TStart::Cancelled;
    } catch (const platform::Exception& error) {
        FPipe.reset();
        failure = QString::fromStdString(error.Message());
        return TStart::Failed;
    }
    // Abandon leaves a half line behind, which would otherwise be glued to the front of this
    // child's first line.
    FPending.clear();
    FChildEnded = false;
    FPipeWatch = new QWinEventNotifier(AsHandle(FPipe->NotifyHandle()), this);
    connect(FPipeWatch, &QWinEventNotifier::activated, this, &TElevatedScan::TakeOutput);
    FProcessWatch = new QWinEventNotifier(AsHandle(FProcess->Handle()), this);
    connect(FProcessWatch, &QWinEventNotifier::activated, this, &TElevatedScan::ChildEnded);
    return TStart::Started;
}

qint64 TElevatedScan::ProcessId() const { return FProcess ? static_cast<qint64>(FProcess->Id()) : 0; }

void TElevatedScan::TakeOutput() {
    if (!FPipe) return;
    std::string data;
    const bool ended = FPipe->Take(data) == platform::TInboundPipe::TState::Ended;
    FPending.append(data.data(), static_cast<qsizetype>(data.size()));
    // A read may stop in the middle of a line: with "ab\ncd" pending, "ab" is emitted and "cd"
    // waits for the next read.
    for (qsizetype end = FPending.indexOf('\n'); end >= 0; end = FPending.indexOf('\n')) {
        const QByteArray line = FPending.left(end).trimmed();
        FPending.remove(0, end + 1);
        emit Line(line);
    }
    if (ended) ClosePipe();
    EndIfAllDone();
}

void TElevatedScan::ChildEnded() {
    Unwatch(FProcessWatch);  // its handle stays signalled
    FChildEnded = true;
    // What it wrote before it ended is still in the pipe: the end of its output follows.
    // A child that never opened the pipe leaves nothing to wait for.
    TakeOutput();
    if (FPipe && !FPipe->Connected()) ClosePipe();
    EndIfAllDone();
}

void TElevatedScan::ClosePipe() {
    Unwatch(FPipeWatch);
    FPipe.reset();
}

void TElevatedScan::CloseOutput() {
    ClosePipe();
    FPending.clear();  // a line cut short is no event
    EndIfAllDone();
}

// Output and process each call this when they finish, and the first to do so returns at the check.
// A last line without a newline is still delivered. FProcess is reset before Ended is emitted, so
// a slot may call Start again at once.
void TElevatedScan::EndIfAllDone() {
    if (!FProcess || !FChildEnded || FPipe) return;
    const QByteArray rest = FPending.trimmed();
    FPending.clear();
    if (!rest.isEmpty()) emit Line(rest);
    const int exitCode = FProcess->ExitCode();
    FProcess.reset();
    emit Ended(exitCode);
}

bool TElevatedScan::WaitForEnd(int milliseconds) {
    if (!FProcess) return true;
    if (!FProcess->Wait(milliseconds)) return false;
    // The wait blocks the event loop, so the notifier may not have fired yet and its work is done
    // here.
    if (!FChildEnded) ChildEnded();
    return !Running();
}

void TElevatedScan::TryTerminate() {
    if (FProcess) FProcess->TryTerminate();
}

void TElevatedScan::Abandon() {
    if (!FProcess) return;
    ClosePipe();
    Unwatch(FProcessWatch);
    FProcess.reset();
    // No exit code was read from the child, hence -1.
    emit Ended(-1);
}
