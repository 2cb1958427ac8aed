/*
 * Links the main window to the capacity probe. The menu action asks for a device and opens a probe
 * window on it. At start, each journal found leads to a yes/no question and, on Yes, to a restore
 * window; a journal with no known device gets a message with the command to run instead. Both
 * kinds of window are TProbeWindow objects that are given the child program's path.
 */
#include "capacityprobe/CapacityProbeTool.h"

#include <QAction>
#include <QMessageBox>

#include "capacityprobe/ProbeWindow.h"
#include "capacityprobe/ProbeWindowTexts.h"
#include "devicetools/DeviceDialog.h"
#include "devicetools/DeviceRunEnd.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/TestForm.h"

TProbeWindow* ProbeCapacity(QWidget* parent, const TDeviceLister& list, const QString& program) {
    TDeviceDialog dialog(parent);
    dialog.SetPurpose(Text(texts::ProbeDialogCaption), Text(texts::ProbeDialogPrompt));
    // An empty lister is not called; the dialog then opens with an empty list.
    dialog.ListDevices(list ? list() : std::vector<platform::TDeviceInfo>{});
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().isEmpty()) return nullptr;
    auto* window = new TProbeWindow(TProbeWindow::TMode::Probe, dialog.SelectedPath(), dialog.SelectedDescription(),
                                    program, parent);
    // The window deletes itself when closed, so the returned pointer is good until then and must
    // not be deleted by the caller.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Start();
    return window;
}

std::vector<TProbeWindow*> OfferRestores(QWidget* parent, const std::vector<TInterruptedProbe>& probes,
                                         const QString& program) {
    std::vector<TProbeWindow*> windows;
    for (const TInterruptedProbe& probe : probes) {
        const QString caption = Text(texts::RestoreQuestionCaption);
        if (probe.device.isEmpty()) {
#ifdef Q_OS_WIN
            const bool asRoot = false;
#else
            const bool asRoot = probe.administrator;
#endif
            QMessageBox::information(
                parent, caption,
                Text(platform::FormatText(texts::RestoreUnnamed,
                                          {probe.journal.toStdString(),
                                           asRoot ? texts::RestoreUnnamedCommandAsRoot : texts::RestoreUnnamedCommand})));
            continue;
        }
        const QString question = Text(platform::FormatText(texts::RestoreQuestion, {probe.device.toStdString()}));
        if (QMessageBox::question(parent, caption, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) !=
            QMessageBox::Yes)
            continue;  // asked again at the next start
        auto* window = new TProbeWindow(TProbeWindow::TMode::Restore, probe.device, QString(), program, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The journal has to be set before Start, which begins the restore with the flag of the
        // folder the journal came from.
        window->SetJournal(probe.journal);
        window->show();
        window->Start(probe.administrator);
        windows.push_back(window);
    }
    return windows;
}

TCapacityProbeTool::TCapacityProbeTool(TTestForm& form, std::shared_ptr<const TDeviceSource> devices)
    : FForm(form), FDevices(std::move(devices)) {
    Action = new QAction(Text(texts::ProbeAction), &form);
    Action->setObjectName(QStringLiteral("ActionProbe"));
    Action->setIconText(Text(texts::ProbeToolCaption));
    // The form is the connection's context, so Qt drops the connection with the form. The lambda
    // also uses this tool, which therefore has to live as long as the action can fire.
    QObject::connect(Action, &QAction::triggered, &form,
                     [this] { ProbeCapacity(&FForm, FDevices->List, FDevices->ChildProgramPath()); });
}

void TCapacityProbeTool::OfferInterruptedRestores() {
    OfferRestores(&FForm, FindInterruptedProbes(JournalFolders()), FDevices->ChildProgramPath());
}

bool TCapacityProbeTool::EndForQuit() {
    // Restore windows are TProbeWindow too, so one call covers them and the probes.
    return EndDeviceRunsOf<TProbeWindow>(FForm, [form = &FForm] { form->ToolEnded(); });
}
