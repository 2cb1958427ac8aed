/*
 * Offers the scan as an action of the main form and opens a window for each device chosen. The
 * action's trigger leads to ScanSurface, which runs the dialog, then creates, shows and starts the
 * window.
 */
#include "surfacescan/SurfaceScanTool.h"

#include <QAction>

#include "devicetools/DeviceDialog.h"
#include "devicetools/DeviceRunEnd.h"
#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"
#include "surfacescan/SurfaceScanWindow.h"
#include "surfacescan/SurfaceTexts.h"

TSurfaceScanWindow* ScanSurface(QWidget* parent, const TDeviceLister& list, const QString& program) {
    TDeviceDialog dialog(parent);
    // An empty lister gives an empty list, since calling an empty std::function throws.
    dialog.ListDevices(list ? list() : std::vector<platform::TDeviceInfo>{});
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().isEmpty()) return nullptr;
    auto* window = new TSurfaceScanWindow(dialog.SelectedPath(), dialog.SelectedDescription(), program, parent);
    // The window deletes itself when closed, so the returned pointer must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Start();
    return window;
}

TSurfaceScanTool::TSurfaceScanTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices)
    : FForm(form), FDevices(std::move(devices)) {
    Action = new QAction(Text(texts::SurfaceAction), &form);
    Action->setObjectName(QStringLiteral("ActionSurface"));
    Action->setIconText(Text(texts::SurfaceToolCaption));
    // The form is the connection's context, but the lambda uses this tool, which must therefore
    // live as long as the action can be triggered.
    QObject::connect(Action, &QAction::triggered, &form,
                     [this] { ScanSurface(&FForm, FDevices->List, FDevices->ChildProgramPath()); });
}

bool TSurfaceScanTool::EndForQuit() {
    // The callback holds the form and not the tool, so it does not depend on the tool's lifetime.
    return EndDeviceRunsOf<TSurfaceScanWindow>(FForm, [form = &FForm] { form->ToolEnded(); });
}
