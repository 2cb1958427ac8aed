// The main window's side of the surface scan: its command in the menu and on
// the tool bar. The scan runs in a child, so the command stays available
// while a test of the main window runs, and each scan has its own window.
#include "surfacescan/SurfaceScanCommand.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"
#include "surfacescan/DeviceDialog.h"
#include "surfacescan/SurfaceScanWindow.h"
#include "surfacescan/SurfaceTexts.h"

TSurfaceScanWindow* ScanSurface(QWidget* parent, const TDeviceLister& list, const QString& program) {
    TDeviceDialog dialog(parent);
    dialog.ListDevices(list ? list() : std::vector<platform::TDeviceInfo>{});
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().isEmpty()) return nullptr;
    auto* window = new TSurfaceScanWindow(dialog.SelectedPath(), dialog.SelectedDescription(), program, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Start();
    return window;
}

void TTestForm::BuildSurfaceCommand(QMenu* fileMenu) {
    ActionSurface = new QAction(Text(texts::SurfaceAction), this);
    ActionSurface->setObjectName(QStringLiteral("ActionSurface"));
    ActionSurface->setIconText(Text(texts::SurfaceToolCaption));
    connect(ActionSurface, &QAction::triggered, this, [this] {
        ScanSurface(this, DeviceLister, ChildProgramPath());
    });
    fileMenu->addAction(ActionSurface);
}
