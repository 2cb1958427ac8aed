/*
 * Runs the program once for a device's health, collects its standard output until it finishes, and
 * shows the summary in the label. Output without health data leaves the label as it was.
 */
#include "devicetools/HealthLine.h"

#include <QLabel>
#include <QTimer>

#include "devicetools/HealthRecord.h"

THealthLine::THealthLine(QString program, QLabel& label, QObject* parent)
    : QObject(parent), FProgram(std::move(program)), FLabel(label) {
    FLabel.hide();
    FChild.setStandardInputFile(QProcess::nullDevice());
    FChild.setStandardErrorFile(QProcess::nullDevice());  // quiet: a refusal shows nothing
    connect(&FChild, &QProcess::finished, this, &THealthLine::Take);
    // The process id exists only once the child has started, so the job cannot take it earlier.
    connect(&FChild, &QProcess::started, this, [this] { FJob.Adopt(FChild.processId()); });
}

THealthLine::~THealthLine() {
    // Waiting for the killed child emits finished, which would otherwise call Take on an object
    // being destroyed.
    disconnect(&FChild, nullptr, this, nullptr);
    if (FChild.state() != QProcess::NotRunning) {
        FChild.kill();
        FChild.waitForFinished(-1);
    }
}

void THealthLine::Read(const QString& device) {
    if (Reading()) return;
    FChild.start(FProgram, {QStringLiteral("--sante"), device, QStringLiteral("--json")}, QIODevice::ReadOnly);
    QTimer::singleShot(PatienceMs, this, [this] {
        if (Reading()) FChild.kill();
    });
}

void THealthLine::Take() {
    const QList<QByteArray> lines = FChild.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const std::optional<THealthEvent> event = ParseHealthEvent(line.trimmed());
        if (!event || event->kind != THealthEvent::TKind::Health) continue;
        const QString text = HealthSummaryLine(event->health);
        // Empty when the record holds no data or no verdict word.
        if (text.isEmpty()) continue;
        FLine = text;
        FLabel.setText(FLine);
        FLabel.show();
        emit Shown(FLine);
    }
}
