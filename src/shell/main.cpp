// Start-up: the main window, then the disk and folder dialogs, then the event
// loop until the main window is closed.
#include <QApplication>
#include <QIcon>
#include <memory>

#include "foldertest/DossierForm.h"
#include "platform/Exception.h"
#include "freespacetest/DisqueForm.h"
#include "shell/ImageList.h"
#include "shell/StopSignalWatcher.h"
#include "shell/TestForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(DrawApplicationIcon()));

    auto mainWindow = std::make_unique<TTestForm>();
    TestForm = mainWindow.get();
    DisqueForm = new TDisqueForm(TestForm);
    DossierForm = new TDossierForm(TestForm);

    // An interrupt, a termination or a hang-up ends the program as closing the
    // window does: a running test first removes its temporary file.
    std::unique_ptr<TStopSignalWatcher> stopSignals;
    try {
        stopSignals = std::make_unique<TStopSignalWatcher>();
        QObject::connect(stopSignals.get(), &TStopSignalWatcher::StopRequested, TestForm, &TTestForm::RequestStop);
    } catch (const platform::Exception&) {
        // Without the watch the signals keep their usual effect; the program still works.
    }

    TestForm->show();
    const int exitCode = application.exec();

    DossierForm = nullptr;
    DisqueForm = nullptr;
    TestForm = nullptr;
    return exitCode;
}
