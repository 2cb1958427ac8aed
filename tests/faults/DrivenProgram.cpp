// The program itself (its start-up, main window, dialogs and stop-signal
// watch, from src/shell/main.cpp), with one addition for the tests that run it
// as a child process: once the window is up it runs the command named in
// DISKTEST_DRIVE_COMMAND ("analyse", "freespace" or "disk") as a user would,
// picking DISKTEST_DRIVE_PATH in the command's dialog. When the program ends
// it prints what the window shows, one "name=value" a line, on stdout. The
// settings it reads and writes live in a temporary folder.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GuiTestSupport.h"

int DisktestMain(int argc, char* argv[]);  // src/shell/main.cpp's main, renamed for this program

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void PickAndAccept(QDialog* dialog, const std::string& path) {
    if (dialog == DossierForm) {
        DossierForm->SelectPath(path);
        DossierForm->OkBtn->click();
    } else if (dialog == DisqueForm) {
        DisqueForm->ShellComboBox->setCurrentIndex(DisqueForm->ShellComboBox->findData(QString::fromStdString(path)));
        DisqueForm->OkBtn->click();
    }
}

void RunCommand() {
    const std::string command = Environment("DISKTEST_DRIVE_COMMAND");
    const std::string path = Environment("DISKTEST_DRIVE_PATH");
    QAction* action = command == "analyse" ? TestForm->Action1 : command == "freespace" ? TestForm->Action2
                                                                                        : TestForm->Action3;
    WhenModalShown([path](QDialog* dialog) { PickAndAccept(dialog, path); });
    std::printf("started=%s\n", command.c_str());
    std::fflush(stdout);
    action->trigger();
}

void ReportWhatTheWindowShows() {
    std::printf("analysis=%s\n", Verdict(TestForm->ImageTest1).toUtf8().constData());
    std::printf("freespace=%s\n", Verdict(TestForm->ImageTest2).toUtf8().constData());
    std::printf("running=%d\n", TestForm->TestRunning() ? 1 : 0);
    for (int row = 0; row < TestForm->ListBoxErreur->count(); ++row)
        std::printf("error=%s\n", TestForm->ListBoxErreur->item(row)->text().toUtf8().constData());
    std::fflush(stdout);
}

void Install() {
    // The choices it remembers go to a folder of its own, never the user's settings.
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    if (Environment("DISKTEST_DRIVE_COMMAND").empty()) return;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, ReportWhatTheWindowShows);
    QTimer::singleShot(0, RunCommand);  // runs once the event loop has started
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)

int main(int argc, char* argv[]) { return DisktestMain(argc, argv); }
