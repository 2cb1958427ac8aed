// The surface scan's window on Windows when the user may not read the device:
// the window starts disktest-helper elevated (ShellExecuteEx, "runas"; Wine has
// no UAC, so there it simply starts) with the operation, the device and a pipe
// it made, and the helper's JSON lines come back through that pipe. A seam says
// that the user is refused the device, so that the elevated path is taken; the
// device is one that Wine can read (win32/ElevationSupport.h). Nothing but a
// whole disk is ever elevated, and the helper, run as a child, refuses every
// other form of its arguments.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/InboundPipe.h"
#include "devicetools/DeviceRunner.h"
#include "surfacescan/SurfaceScanWindow.h"
#include "win32/ElevationSupport.h"

using elevationtest::Helper;
using elevationtest::ProcessGone;
using elevationtest::Program;
using elevationtest::Refused;
using elevationtest::TStarts;
using elevationtest::TWineDisk;

namespace {

constexpr qint64 MiB = 1048576;

// `size` bytes of a pattern into `path`.
bool WritePattern(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray bytes(MiB, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += MiB) {
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + done / MiB * 7) & 0xFF);
        if (file.write(bytes) != bytes.size()) return false;
    }
    return true;
}

QString ChildEnded(int code) {
    return QStringLiteral("Le balayage s'est terminé sans résumé (code de sortie %1).").arg(code);
}

QString NeedsAdministrator(const QString& device) {
    return QStringLiteral("La lecture de %1 demande les droits d'administrateur.\n\n"
                          "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de "
                          "commandes ouverte en tant qu'administrateur :\n    disktest --surface %1")
        .arg(device);
}

// Wine's \\.\PhysicalDrive0 stands for no device: it opens, and nothing of it can be read.
bool IsWinesPlaceholderDisk(const char* path) {
    const platform::win32::UniqueHandle disk(
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    return disk.Valid() && ::GetFileType(disk.Get()) != FILE_TYPE_DISK;
}

}  // namespace

class SurfaceElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedHelperScansTheDisk();
    void aStopEndsTheElevatedHelper_data();
    void aStopEndsTheElevatedHelper();
    void theHelpersRefusalComesThroughThePipe();
    void elevationNotObtained_data();
    void elevationNotObtained();
    void nothingButAWholeDiskIsElevated_data();
    void nothingButAWholeDiskIsElevated();
    void theHelperRefusesEveryOtherForm_data();
    void theHelperRefusesEveryOtherForm();

private:
    const TWineDisk FDisk = TWineDisk::FromEnvironment("SURFACE");
};

void SurfaceElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    const QString missing = elevationtest::ProgramOrHelperMissing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void SurfaceElevationTest::theElevatedHelperScansTheDisk() {
    SKIP_UNLESS_WINE_DISK(FDisk);
    QVERIFY(WritePattern(FDisk.image, 8 * MiB));
    TSurfaceScanWindow window(FDisk.device, QStringLiteral("Disque de test — 8.00 Mo"), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    window.show();
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    // The helper, with the operation, the device and the window's pipe: nothing else.
    const QString wrongStart = elevationtest::NotOneHelperStart(starts, QStringLiteral("--surface"), FDisk.device);
    QVERIFY2(wrongStart.isEmpty(), qPrintable(wrongStart));
    const qint64 pid = window.Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
    QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Test de surface : réussi — 8.00 Mo lus")),
             qPrintable(window.SummaryLabel->text()));
    QVERIFY(window.Cells().Count() > 0);
    for (int cell = 0; cell < window.Cells().Count(); ++cell)
        QVERIFY2(window.Cells().State(cell) == TRegionState::Normal, qPrintable(QString::number(cell)));
    QCOMPARE(window.Record().bytesRead, 8 * MiB);
    QCOMPARE(window.ErrorList->count(), 0);
    QVERIFY(window.ReportButton->isEnabled());
    QVERIFY(ProcessGone(pid));
}

void SurfaceElevationTest::aStopEndsTheElevatedHelper_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Échap") << false;
    QTest::newRow("closing the window") << true;
}

// The window cannot end an elevated child: it closes the pipe, the helper's
// next write fails, and it ends as the command line does when its reader goes (141).
void SurfaceElevationTest::aStopEndsTheElevatedHelper() {
    QFETCH(bool, close);
    SKIP_UNLESS_WINE_DISK(FDisk);
    // Holes read fast, yet a terabyte takes minutes: the scan still reads when it is stopped.
    QVERIFY(FDisk.Resize(1024 * 1024 * MiB));
    TSurfaceScanWindow window(FDisk.device, QString(), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    const qint64 pid = window.Runner()->ChildProcessId();
    QTRY_VERIFY_WITH_TIMEOUT(window.SummaryLabel->text().startsWith(QStringLiteral("Lecture : ")), 30000);
    QVERIFY(!ProcessGone(pid));
    if (close) {
        window.close();  // returns once the child is gone
        QVERIFY(!window.Running());
    } else {
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(window.SummaryLabel->text(), QStringLiteral("Arrêt en cours ..."));
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 3 * TDeviceRunner::StopStepMs);
    }
    QVERIFY(ProcessGone(pid));
    QCOMPARE(window.SummaryLabel->text(), ChildEnded(141));
    QVERIFY(!window.StopButton->isEnabled());
    QVERIFY(FDisk.Resize(0));
}

// What the helper cannot read it tells through the pipe too, as an error and a summary.
void SurfaceElevationTest::theHelpersRefusalComesThroughThePipe() {
    if (!IsWinesPlaceholderDisk("\\\\.\\PhysicalDrive0"))
        QSKIP("\\\\.\\PhysicalDrive0 is a real disk here, not Wine's: no test scans it");
    const QString device = QStringLiteral("\\\\.\\PhysicalDrive0");
    TSurfaceScanWindow window(device, QString(), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    int exitCode = -2;
    connect(window.Runner(), &TDeviceRunner::Ended, this, [&](int code) { exitCode = code; });
    window.show();
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 30000);
    QCOMPARE(exitCode, 2);
    QCOMPARE(window.ErrorList->count(), 1);
    QCOMPARE(window.ErrorList->item(0)->text(),
             QStringLiteral("[Erreur] Lecture du périphérique %1: \"%1\" n'est ni un périphérique de stockage ni un "
                            "fichier image : il n'y a rien à lire.")
                 .arg(device));
    QCOMPARE(QString::fromStdString(window.Record().result), QStringLiteral("not_started"));
    QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Test de surface : non commencé")),
             qPrintable(window.SummaryLabel->text()));
    QCOMPARE(window.Cells().Count(), 0);
}

void SurfaceElevationTest::elevationNotObtained_data() {
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("caption");
    QTest::newRow("the user declined") << true << QStringLiteral("Droits d'administrateur nécessaires");
    QTest::newRow("the helper cannot be started") << false << QStringLiteral("Balayage impossible");
}

void SurfaceElevationTest::elevationNotObtained() {
    QFETCH(bool, declined);
    QFETCH(QString, caption);
    QTemporaryDir folder;
    const QString device = QStringLiteral("\\\\.\\PhysicalDrive7");
    // A program without its helper beside it.
    const QString program = declined ? Program() : QDir::toNativeSeparators(folder.filePath(QStringLiteral("disktest.exe")));
    TSurfaceScanWindow window(device, QString(), program, nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    if (declined) {
        // What the system answers when the user says no to its question (ERROR_CANCELLED).
        window.Runner()->SetElevatedStarter([&](const std::string& helper, const std::vector<std::string>&, std::intptr_t)
                                                -> std::unique_ptr<platform::TElevatedProcess> {
            starts.programs << QString::fromStdString(helper);
            throw platform::ElevationCancelledError("L'opération a été annulée par l'utilisateur.");
        });
    } else {
        window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    }
    QString message;
    connect(&window, &TSurfaceScanWindow::MessageShown, this, [&](const QString& shown) { message = shown; });
    window.show();
    window.Start();
    QCOMPARE(starts.programs.size(), 1);
    QVERIFY(starts.programs.front().endsWith(QStringLiteral("\\disktest-helper.exe")));
    QVERIFY(!message.isEmpty());
    QVERIFY(!window.Running());
    QVERIFY(!window.Runner()->Elevated());
    if (declined)
        QCOMPARE(message, NeedsAdministrator(device));
    else
        QVERIFY2(message.startsWith(QStringLiteral("Le programme de balayage n'a pas pu être lancé : ")), qPrintable(message));
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("SurfaceMessage"));
    QVERIFY(box != nullptr && box->isVisible());
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(window.SummaryLabel->text(), message);
    QCOMPARE(window.Cells().Count(), 0);
    QVERIFY(!window.ReportButton->isEnabled());
    box->close();
}

void SurfaceElevationTest::nothingButAWholeDiskIsElevated_data() {
    QTest::addColumn<bool>("imageFile");
    QTest::addColumn<QString>("path");
    QTest::newRow("an image file the user cannot read") << true << QString();
    QTest::newRow("a volume") << false << QStringLiteral("\\\\.\\C:");
}

// The user is told to run the program as an administrator instead; nothing is started.
void SurfaceElevationTest::nothingButAWholeDiskIsElevated() {
    QFETCH(bool, imageFile);
    QFETCH(QString, path);
    QTemporaryDir folder;
    if (imageFile) {
        path = QDir::toNativeSeparators(folder.filePath(QStringLiteral("carte.img")));
        QVERIFY(WritePattern(path, MiB));
    }
    TSurfaceScanWindow window(path, QString(), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    QString message;
    connect(&window, &TSurfaceScanWindow::MessageShown, this, [&](const QString& shown) { message = shown; });
    window.show();
    window.Start();
    QCOMPARE(starts.programs, QStringList());
    QVERIFY(!window.Running());
    QVERIFY(!window.Runner()->Elevated());
    QCOMPARE(message, NeedsAdministrator(path));
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("SurfaceMessage"));
    QVERIFY(box != nullptr && box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Droits d'administrateur nécessaires"));
    QCOMPARE(window.Cells().Count(), 0);
    box->close();
}

void SurfaceElevationTest::theHelperRefusesEveryOtherForm_data() {
    QTest::addColumn<QStringList>("arguments");
    // PIPE: a pipe of this test's, as the window makes one; IMAGE: an image file beside the helper's
    // working folder. Only --surface, which writes nothing, is given a disk that exists.
    const QString disk = QStringLiteral("\\\\.\\PhysicalDrive0");
    const QString pipe = QStringLiteral("PIPE");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("the device alone") << QStringList{QStringLiteral("--surface"), disk};
    QTest::newRow("an option more") << QStringList{QStringLiteral("--surface"), disk, pipe, QStringLiteral("--json")};
    QTest::newRow("--sortie and a file") << QStringList{QStringLiteral("--surface"), disk, QStringLiteral("--sortie"),
                                                        QStringLiteral("sortie.jsonl")};
    QTest::newRow("a file for the pipe") << QStringList{QStringLiteral("--surface"), disk, QStringLiteral("sortie.jsonl")};
    QTest::newRow("another pipe") << QStringList{QStringLiteral("--surface"), disk, QStringLiteral("\\\\.\\pipe\\autre")};
    QTest::newRow("another command") << QStringList{QStringLiteral("--analyser"), QStringLiteral("C:\\"), pipe};
    QTest::newRow("the device first") << QStringList{disk, QStringLiteral("--surface"), pipe};
    QTest::newRow("an image file") << QStringList{QStringLiteral("--capacite"), QStringLiteral("IMAGE"), pipe};
    QTest::newRow("a volume") << QStringList{QStringLiteral("--surface"), QStringLiteral("\\\\.\\C:"), pipe};
    QTest::newRow("a disk by another name")
        << QStringList{QStringLiteral("--restaurer"), QStringLiteral("\\\\?\\GLOBALROOT\\Device\\Harddisk99\\Partition0"), pipe};
}

// The real helper as a child: exit 2 and one line on standard error, before anything is opened:
// no file made in its folder, the image left as it was, no writer on the pipe.
void SurfaceElevationTest::theHelperRefusesEveryOtherForm() {
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    QTemporaryDir images;
    const QString image = QDir::toNativeSeparators(images.filePath(QStringLiteral("carte.img")));
    QVERIFY(WritePattern(image, MiB));
    platform::TInboundPipe pipe("disktest-surface");
    arguments.replaceInStrings(QStringLiteral("PIPE"), QString::fromStdString(pipe.Path()));
    arguments.replaceInStrings(QStringLiteral("IMAGE"), image);

    QProcess helper;
    helper.setWorkingDirectory(work.path());
    helper.start(Helper(), arguments);
    QVERIFY2(helper.waitForFinished(30000), qPrintable(helper.errorString()));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 2);
    QCOMPARE(helper.readAllStandardOutput(), QByteArray());
    const QStringList lines = QString::fromUtf8(helper.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith(QStringLiteral("disktest-helper : refusé : ")), qPrintable(lines.front()));

    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QFileInfo(image).size(), MiB);
    std::string data;
    pipe.Take(data);
    QVERIFY(!pipe.Connected());
    QCOMPARE(data, std::string());
}

QTEST_MAIN(SurfaceElevationTest)
#include "SurfaceElevationTest.moc"
