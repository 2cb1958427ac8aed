// Start-up: the main window, then the disk and folder dialogs, then the event
// loop until the main window is closed.
#include <QApplication>
#include <QIcon>

#include "shell/ImageList.h"
#include "shell/ProgramWindows.h"
#include "shell/TestForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(DrawApplicationIcon()));
    TProgramWindows windows;
    windows.Form().show();
    return application.exec();
}
