#include "shell/ProgramWindows.h"

#include <QAction>

#include "foldertest/DossierForm.h"
#include "shell/DisqueForm.h"
#include "platform/Exception.h"
#include "platform/SystemCalls.h"
#include "shell/ProgramSettings.h"
#include "shell/StopSignalWatcher.h"
#include "shell/TestForm.h"

TProgramWindows::TProgramWindows(const platform::SystemServices& services)
    : FSettings(std::make_unique<TProgramSettings>()), FForm(std::make_unique<TTestForm>(services)) {
    TestForm = FForm.get();
    DisqueForm = new TDisqueForm(TestForm);
    DossierForm = new TDossierForm(TestForm);
    RememberChoices();
    // A stopped test first removes its temporary file, then the window closes.
    try {
        FStopSignals = std::make_unique<TStopSignalWatcher>();
        QObject::connect(FStopSignals.get(), &TStopSignalWatcher::StopRequested, TestForm, &TTestForm::RequestStop);
        TestForm->WatchStopSignals(FStopSignals.get());
    } catch (const platform::Exception&) {
        // Without the watch the signals keep their usual effect; the program still works.
    }
}

void TProgramWindows::RememberChoices() {
    // A folder or a drive that is gone leaves its dialog at its usual start.
    const std::string folder = FSettings->LastFolder();
    if (platform::IsFolder(folder)) DossierForm->SelectPath(folder);
    DisqueForm->SelectDrive(FSettings->LastDrive());
    TestForm->ActionVerify->setChecked(FSettings->VerifyReadBack());

    TProgramSettings* settings = FSettings.get();
    QObject::connect(DossierForm, &QDialog::accepted, DossierForm,
                     [settings, dialog = DossierForm] { settings->SetLastFolder(dialog->SelectedPath()); });
    QObject::connect(DisqueForm, &QDialog::accepted, DisqueForm,
                     [settings, dialog = DisqueForm] { settings->SetLastDrive(dialog->SelectedPath()); });
    QObject::connect(TestForm->ActionVerify, &QAction::toggled, TestForm,
                     [settings](bool verify) { settings->SetVerifyReadBack(verify); });
}

TProgramWindows::~TProgramWindows() {
    TestForm->WatchStopSignals(nullptr);
    FStopSignals.reset();
    DossierForm = nullptr;  // owned by the main window
    DisqueForm = nullptr;
    TestForm = nullptr;
}
