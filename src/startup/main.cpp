// Start-up. With arguments other than Qt's own (`disktest --analyser ...`,
// but also a mistyped `disktest -v`) the command line runs the test or says
// what is wrong, without any window or display connection; otherwise the main
// window, then the disk and folder dialogs, its tools registered, the offer to restore what
// interrupted capacity probes left, then the event loop until the main window
// is closed.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "cli/CommandLine.h"
#include "platform/DeviceList.h"
#include "platform/StopSignals.h"
#include "platform/SystemCalls.h"
#include "shell/AboutBox.h"
#include "shell/ProgramSettings.h"
#include "shell/ProgramWindows.h"
#include "shell/QtTranslations.h"
#include "shell/TestForm.h"
#include "startup/RegisterTools.h"

int main(int argc, char* argv[]) {
    // A closed pipe or a file size limit must not end a test before it deletes
    // its temporary files: such a write fails, and the test copes.
    platform::LetWritesFailInsteadOfSignalling();
    if (cli::IsCommandLine(argc, argv)) {
        platform::UseStartingConsole();  // Windows: the program has no console of its own
        return cli::RunCommandLine(argc, argv);
    }
    if (!cli::WindowCanOpen(argc, argv)) return cli::ReportNoDisplay();  // rather than Qt's abort
    NameTheProgram();  // before anything reads the settings
    QApplication application(argc, argv);
    TranslateQtTexts(application);  // Qt's own dialogs in the user's language, or in English
    application.setWindowIcon(ProgramIcon());
    TProgramWindows windows;
    const TRegisteredTools tools = RegisterTools(windows.Form());
    // The device tools' dialog lists the machine's whole devices.
    tools.Devices.List = platform::ListWholeDevices;
    windows.Form().show();
    // Once the window shows: the devices that interrupted capacity probes left to restore.
    QTimer::singleShot(0, &windows.Form(), [&tools] { tools.Probe.OfferInterruptedRestores(); });
    return application.exec();
}
