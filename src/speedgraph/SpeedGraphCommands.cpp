// The main window's side of the graph of the speeds: its menu, the command
// that opens its window, and the speeds the engine tells, kept with the run.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"
#include "shell/WindowPlacement.h"
#include "speedgraph/SpeedGraphWindow.h"

namespace {

constexpr int GapBesideMainWindow = 8;

}  // namespace

void TTestForm::BuildViewMenu() {
    // Outside ActionManager: the graph is followed while a test runs.
    ActionSpeedGraph = new QAction(Text(texts::SpeedGraphAction), this);
    ActionSpeedGraph->setObjectName(QStringLiteral("ActionSpeedGraph"));
    ActionSpeedGraph->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(ActionSpeedGraph, &QAction::triggered, this, [this] { ShowSpeedGraph(); });
    QMenu* viewMenu = ActionMainMenuBar->addMenu(Text(texts::ViewMenu));
    viewMenu->addAction(ActionSpeedGraph);
}

QWidget* TTestForm::ShowSpeedGraph() {
    if (FSpeedGraph == nullptr) {
        FSpeedGraph = new TSpeedGraphWindow(FRunLog, this);
        // Beside the main window, to its right, or as near as the screen allows.
        const QRect main = frameGeometry();
        PlaceInsideScreen(*FSpeedGraph, QPoint(main.right() + 1 + GapBesideMainWindow, main.top()));
    }
    FSpeedGraph->show();
    FSpeedGraph->raise();
    FSpeedGraph->activateWindow();
    return FSpeedGraph;
}

void TTestForm::SpeedInterval(const engine::TSpeedInterval& interval) { FRunLog.SpeedInterval(interval); }
