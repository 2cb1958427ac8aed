/*
 * Shows the speeds of a run log as a chart with figures under it, and follows the log by polling.
 * While the window is shown, a timer compares the log's revision and running state with those last
 * shown, and calls Refresh when either differs. Refresh notes both, then rebuilds the text and the
 * accessible description and repaints the chart.
 */
#include "speedgraph/SpeedGraphWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVBoxLayout>
#include <string>

#include "engine/speed/SpeedFigures.h"
#include "shell/ProgramTexts.h"
#include "shell/RunLog.h"
#include "shell/SpeedChart.h"

namespace {

// A screen reader meets the graph's window as a window with its name: a plain
// top-level widget would reach it as a filler without one.
QAccessibleInterface* GraphWindowInterface(const QString& className, QObject* object) {
    // The class is matched by its name as text, so renaming it means changing this string too.
    if (className != QLatin1String("TSpeedGraphWindow") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

void DeclareGraphWindowRole() {
    static const bool declared = [] {
        QAccessible::installFactory(GraphWindowInterface);
        return true;
    }();
    (void)declared;
}

}  // namespace

TSpeedGraphWindow::TSpeedGraphWindow(const TRunLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), FLog(log) {
    DeclareGraphWindowRole();
    setObjectName(QStringLiteral("SpeedGraphWindow"));
    setWindowTitle(Text(texts::SpeedGraphCaption));
    setAccessibleName(Text(texts::SpeedGraphCaption));
    Chart = new TSpeedChart(log, this);
    Chart->setObjectName(QStringLiteral("SpeedChart"));
    Figures = new QLabel(this);
    Figures->setObjectName(QStringLiteral("SpeedFigures"));
    Figures->setWordWrap(true);
    // Plain text, so that no character of a figure is taken for markup.
    Figures->setTextFormat(Qt::PlainText);
    Figures->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Chart, 1);
    layout->addWidget(Figures);
    resize(640, 440);
    FRefresh.setInterval(RefreshMs);
    connect(&FRefresh, &QTimer::timeout, this, [this] {
        // The running state counts as well: the chart's title depends on it, even when no new
        // speed has come.
        if (FLog.SpeedRevision() != FShownRevision || FLog.Running() != FShownRunning) Refresh();
    });
    Refresh();
}

void TSpeedGraphWindow::Refresh() {
    FShownRevision = FLog.SpeedRevision();
    FShownRunning = FLog.Running();
    const TRunRecord& run = FLog.Record();
    QString figures;
    QString title;
    if (!run.tests.empty()) {
        // The last test's index; size() - 1 would wrap round if the run had no tests.
        title = SpeedChartTitle(run, run.tests.size() - 1, FLog.Running());
        for (const std::string& line : engine::SpeedFigureLines(run.tests.back().speeds))
            figures += (figures.isEmpty() ? QString() : QStringLiteral("\n")) + Text(line);
    }
    if (figures.isEmpty()) figures = Text(texts::SpeedChartNothing);
    Figures->setText(figures);
    // Read out with the graph: what it shows, as text.
    Chart->setAccessibleDescription(title.isEmpty() ? figures : title + QStringLiteral("\n") + figures);
    Chart->update();
}

void TSpeedGraphWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer stood still while the window was hidden, so this catches up at once instead of one
    // interval later.
    Refresh();
    FRefresh.start();
}

void TSpeedGraphWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FRefresh.stop();
}
