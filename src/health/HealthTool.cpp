/*
 * Connects the main window's health command to the device dialog and to a separate health window
 * for the chosen device. The tool keeps no list of these windows: EndForQuit finds them by type
 * through the form, which is told by ToolEnded.
 */
#include "health/HealthTool.h"

#include <QAction>

#include "devicetools/DeviceDialog.h"
#include "devicetools/DeviceRunEnd.h"
#include "health/HealthWindow.h"
#include "health/HealthWindowTexts.h"
#include "shell/TestForm.h"
#include "widgets/QtText.h"

THealthWindow* ShowHealth(QWidget* parent, const TDeviceLister& list, const QString& program) {
    TDeviceDialog dialog(parent);
    dialog.SetPurpose(Text(texts::HealthDialogCaption), Text(texts::HealthDialogPrompt));
    // An empty lister cannot be called, so it stands for no devices.
    dialog.ListDevices(list ? list() : std::vector<platform::TDeviceInfo>{});
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().isEmpty()) return nullptr;
    auto* window = new THealthWindow(dialog.SelectedPath(), dialog.SelectedDescription(), program, parent);
    // The window deletes itself when closed; callers must not keep the returned pointer beyond
    // that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Start();
    return window;
}

THealthTool::THealthTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices)
    : FForm(form), FDevices(std::move(devices)) {
    Action = new QAction(Text(texts::HealthAction), &form);
    Action->setObjectName(QStringLiteral("ActionHealth"));
    Action->setIconText(Text(texts::HealthToolCaption));
    QObject::connect(Action, &QAction::triggered, &form,
                     [this] { ShowHealth(&FForm, FDevices->List, FDevices->ChildProgramPath()); });
}

bool THealthTool::EndForQuit() {
    return EndDeviceRunsOf<THealthWindow>(FForm, [form = &FForm] { form->ToolEnded(); });
}
