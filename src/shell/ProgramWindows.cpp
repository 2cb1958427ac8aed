#include "shell/ProgramWindows.h"

#include "foldertest/DossierForm.h"
#include "freespacetest/DisqueForm.h"
#include "platform/Exception.h"
#include "shell/StopSignalWatcher.h"
#include "shell/TestForm.h"

TProgramWindows::TProgramWindows(const platform::SystemServices& services)
    : FForm(std::make_unique<TTestForm>(services)) {
    TestForm = FForm.get();
    DisqueForm = new TDisqueForm(TestForm);
    DossierForm = new TDossierForm(TestForm);
    // A stopped test first removes its temporary file, then the window closes.
    try {
        FStopSignals = std::make_unique<TStopSignalWatcher>();
        QObject::connect(FStopSignals.get(), &TStopSignalWatcher::StopRequested, TestForm, &TTestForm::RequestStop);
    } catch (const platform::Exception&) {
        // Without the watch the signals keep their usual effect; the program still works.
    }
}

TProgramWindows::~TProgramWindows() {
    FStopSignals.reset();
    DossierForm = nullptr;  // owned by the main window
    DisqueForm = nullptr;
    TestForm = nullptr;
}
