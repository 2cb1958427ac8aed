#include "speedgraph/SpeedGraphTool.h"

#include <QAction>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"
#include "shell/WindowPlacement.h"
#include "speedgraph/SpeedFiles.h"
#include "speedgraph/SpeedGraphWindow.h"

namespace {

constexpr int GapBesideMainWindow = 8;

}  // namespace

TSpeedGraphTool::TSpeedGraphTool(TTestForm& form) : FForm(form) {
    // Outside ActionManager: the graph is followed while a test runs.
    Action = new QAction(Text(texts::SpeedGraphAction), &form);
    Action->setObjectName(QStringLiteral("ActionSpeedGraph"));
    Action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    QObject::connect(Action, &QAction::triggered, &form, [this] { ShowGraph(); });
}

QWidget* TSpeedGraphTool::ShowGraph() {
    if (FGraph == nullptr) {
        FGraph = new TSpeedGraphWindow(FForm.RunLog(), &FForm);
        // Beside the main window, to its right, or as near as the screen allows.
        const QRect main = FForm.frameGeometry();
        PlaceInsideScreen(*FGraph, QPoint(main.right() + 1 + GapBesideMainWindow, main.top()));
    }
    FGraph->show();
    FGraph->raise();
    FGraph->activateWindow();
    return FGraph;
}

std::string TSpeedGraphTool::SaveBesideReport(const TRunRecord& run, const QString& reportPath) {
    // Under the report's name: the graph (.png) and the speeds interval by interval (.csv).
    try {
        SaveSpeedFiles(run, reportPath, FForm.palette());
        return {};
    } catch (const platform::Exception& error) {
        return platform::FormatText(texts::SpeedFilesNotSaved, {error.Message()});
    }
}
