// The file analysis on a faulty drive (faultfs): every fault gives its exact
// error line, the walk goes on, nothing is written, and the verdict is right.
#include <QLabel>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "engine/analysis/FileCountWorker.h"
#include "shell/ProgressBar.h"

namespace {

QString ReadErrorLine(const std::string& path) {
    return QString::fromStdString("[Erreur] Test du fichier " + path + ": Erreur de lecture du flux");
}

QString OpenErrorLine(const std::string& path, int error) {
    return QString::fromStdString("[Erreur] Test du fichier " + path + ": Impossible d'ouvrir le fichier \"" + path +
                                  "\". " + std::strerror(error));
}

QString FolderErrorLine(const std::string& folder, int error) {
    return QString::fromStdString("[Erreur] Test du dossier " + folder + ": " + std::strerror(error));
}

int FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

}  // namespace

class FaultyAnalysisTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void unreadableFile_data();
    void unreadableFile();
    void fileGoneBetweenListingAndReading();
    void fileClosedToAnOrdinaryUser();
    void closingTheWindowDuringARead();
};

// A file with a fault between two sound ones, in this listing order.
void FaultyAnalysisTest::unreadableFile_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("fault");
    QTest::newRow("EIO in the middle of a large file") << 6 * FaultBlock << "eio=1600000+4096";
    QTest::newRow("EIO on the first byte") << 3 * FaultBlock << "eio=0+1";
    QTest::newRow("EIO on the last byte") << 3 * FaultBlock + 10 << "eio=1572873+1";
    QTest::newRow("short read in the first block") << FaultBlock << "short=1000";
    QTest::newRow("short read in a later block") << 4 * FaultBlock << "short=1200000";
}

void FaultyAnalysisTest::unreadableFile() {
    QFETCH(qint64, size);
    QFETCH(QString, fault);
    const std::string tree = "file 1-sound " + std::to_string(FaultBlock + 7) + "\n" +
                             "dir 2-folder\n"
                             "file 2-folder/faulty " + std::to_string(size) + " " + fault.toStdString() + "\n" +
                             "file 3-sound 1000\n";
    MOUNT_FAULTFS_OR_SKIP(drive, tree);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(drive.Path());

    QCOMPARE(ErrorLines(form), QStringList{ReadErrorLine(drive / "2-folder/faulty")});
    QCOMPARE(form.TotalRead(), FaultBlock + 7 + 1000);  // the faulty file adds nothing
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
    // All three were tried: the worker counts exactly those, and the bar never passed its count.
    QCOMPARE(FinalCount(drive.Path()), 3);
    QVERIFY(form.ProgressBarRecurse->Position() >= 1);
    QVERIFY(form.ProgressBarRecurse->Position() <= form.ProgressBarRecurse->Max());
    QCOMPARE(form.LabelStatusFichier->text(), QString::fromStdString("Dossier : " + drive.Path()));
    QVERIFY(!form.TestRunning());
    QCOMPARE(Joined(drive.Changes()), QString());  // nothing was written, nothing removed
}

// The listing still names a file that another program removes while an
// earlier file is read: it cannot be opened, and the walk goes on.
void FaultyAnalysisTest::fileGoneBetweenListingAndReading() {
    MOUNT_FAULTFS_OR_SKIP(drive, "file 1-slow " + std::to_string(3 * FaultBlock) + " hold=" +
                                     std::to_string(FaultBlock) + "\nfile 2-gone 10\nfile 3-after 20\n");
    MainWindowFixture window;
    TTestForm& form = window.Form;
    std::thread otherProgram([&drive] {
        if (drive.WaitUntilHeld()) ::unlink((drive / "2-gone").c_str());
        drive.SetControl("release");
    });

    form.AnalyseFolder(drive.Path());
    otherProgram.join();

    QCOMPARE(ErrorLines(form), QStringList{OpenErrorLine(drive / "2-gone", ENOENT)});
    QCOMPARE(form.TotalRead(), 3 * FaultBlock + 20);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
    QCOMPARE(Joined(drive.Changes()), QStringLiteral("unlink /2-gone"));  // the other program's, only
}

// The permission checks are the kernel's: run the analysis as an ordinary user.
void FaultyAnalysisTest::fileClosedToAnOrdinaryUser() {
    const char* givenDrive = std::getenv("DISKTEST_FAULTFS_DRIVE");
    if (givenDrive != nullptr) {
        const std::string drive = givenDrive;
        MainWindowFixture window;
        TTestForm& form = window.Form;
        form.AnalyseFolder(drive);
        // The closed folder cannot be listed: its own line, in walk order.
        QCOMPARE(ErrorLines(form), (QStringList{OpenErrorLine(drive + "/2-closed", EACCES),
                                                FolderErrorLine(drive + "/3-private", EACCES)}));
        QCOMPARE(form.TotalRead(), 30);
        QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
        // The count leaves out what the walk could not list.
        QCOMPARE(FinalCount(drive), 3);
        return;
    }
    MOUNT_FAULTFS_OR_SKIP(drive, "file 1-open 10\nfile 2-closed 10 mode=000\ndir 3-private mode=700\n"
                                 "file 3-private/inside 5\nfile 4-open 20\n");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::setenv("DISKTEST_FAULTFS_DRIVE", drive.Path().c_str(), 1);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::execl("/proc/self/exe", "faulty_analysis_tests", "fileClosedToAnOrdinaryUser", nullptr);
        ::_exit(101);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(Joined(drive.Changes()), QString());
}

void FaultyAnalysisTest::closingTheWindowDuringARead() {
    MOUNT_FAULTFS_OR_SKIP(drive, "file 1-big " + std::to_string(4 * FaultBlock) + "\nfile 2-next 100\n");
    MainWindowFixture window;
    TTestForm& form = window.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool closedAtOnce = true;
    form.SetEngineLockstep(true);  // the closer looks at every event of the walk
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (form.ProgressBarFile->Position() > 0 && form.isVisible() && !form.StopRequested())
            closedAtOnce = form.close();
    });
    closer.start();

    form.AnalyseFolder(drive.Path());

    QVERIFY(!closedAtOnce);  // refused while reading; the walk ended at its next block
    QVERIFY(!form.isVisible());
    QVERIFY(!form.TestRunning());
    QCOMPARE(form.TotalRead(), 0);
    QVERIFY(form.ProgressBarFile->Position() < 4 * FaultBlock);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Pas de résultat"));
    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(Joined(drive.Changes()), QString());
}

QTEST_MAIN(FaultyAnalysisTest)
#include "FaultyAnalysisTest.moc"
