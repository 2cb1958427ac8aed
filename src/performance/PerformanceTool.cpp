/*
 * Puts the benchmark in the main window's file menu and opens a new window at each use, several at
 * once if the user wants. The windows are children of the form, which is how EndForQuit finds the
 * ones to end.
 */
#include "performance/PerformanceTool.h"

#include <QAction>

#include "devicetools/DeviceRunEnd.h"
#include "performance/PerformanceTexts.h"
#include "performance/PerformanceWindow.h"
#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"

TPerformanceWindow* OpenPerformanceWindow(QWidget* parent, const TDeviceSource& devices) {
    auto* window = new TPerformanceWindow(devices.ChildProgramPath(), devices.List, parent);
    // The window deletes itself once closed, so a caller must not keep the pointer beyond that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

TPerformanceTool::TPerformanceTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices)
    : FForm(form), FDevices(std::move(devices)) {
    // The form owns the action; the tool only points to it.
    Action = new QAction(Text(texts::PerformanceAction), &form);
    Action->setObjectName(QStringLiteral("ActionPerformance"));
    QObject::connect(Action, &QAction::triggered, &form, [this] { OpenPerformanceWindow(&FForm, *FDevices); });
}

bool TPerformanceTool::EndForQuit() {
    return EndDeviceRunsOf<TPerformanceWindow>(FForm, [form = &FForm] { form->ToolEnded(); });
}
