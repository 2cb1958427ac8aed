// The surface scan's window on Windows when the user may not read the device:
// the real program runs as a child started elevated (ShellExecuteEx, "runas";
// Wine's users are administrators, so there it simply starts), and its JSON
// lines come through a pipe that the window made. The devices here are image
// files anyone may read: a seam says that they are refused, so that the
// elevated path is taken.
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/ElevatedProcess.h"
#include "platform/ReadAccess.h"
#include "platform/win32/Win32.h"
#include "surfacescan/DeviceRunner.h"
#include "surfacescan/SurfaceScanWindow.h"

namespace {

constexpr qint64 MiB = 1048576;

// disktest.exe, beside the test programs' folder.
QString Program() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(DISKTEST_PROGRAM_FROM_TESTS)); }

platform::TReadAccess Refused(const std::string&) { return platform::TReadAccess::AccessDenied; }

bool ProcessGone(qint64 pid) {
    const platform::win32::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return pid > 0 && (!process.Valid() || ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0);
}

// An image of `size` bytes: written with a pattern, or only sized (its holes read as zeros, at memory speed).
QString MakeImage(const QTemporaryDir& folder, const QString& name, qint64 size, bool written) {
    const QString path = QDir::toNativeSeparators(folder.filePath(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (!written) return file.resize(size) ? path : QString();
    QByteArray bytes(MiB, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += MiB) {
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + done / MiB * 7) & 0xFF);
        if (file.write(bytes) != bytes.size()) return {};
    }
    return path;
}

QString ChildEnded(int code) {
    return QStringLiteral("Le balayage s'est terminé sans résumé (code de sortie %1).").arg(code);
}

}  // namespace

class SurfaceElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedChildScansTheImage();
    void aStopEndsTheElevatedChild_data();
    void aStopEndsTheElevatedChild();
    void elevationNotObtained_data();
    void elevationNotObtained();
};

void SurfaceElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(QFile::exists(Program()), qPrintable(Program()));
}

void SurfaceElevationTest::theElevatedChildScansTheImage() {
    QTemporaryDir folder;
    const QString image = MakeImage(folder, QStringLiteral("image de test.img"), 8 * MiB, true);  // a blank to quote
    QVERIFY(!image.isEmpty());
    TSurfaceScanWindow window(image, QStringLiteral("Image — 8.00 Mo"), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    window.show();
    window.Start();
    QVERIFY(window.Runner()->Elevated());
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

void SurfaceElevationTest::aStopEndsTheElevatedChild_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Échap") << false;
    QTest::newRow("closing the window") << true;
}

// The window cannot end an elevated child: it closes the pipe, the child's
// next write fails, and it ends as the command line does when its reader goes (141).
void SurfaceElevationTest::aStopEndsTheElevatedChild() {
    QFETCH(bool, close);
    QTemporaryDir folder;
    // Holes read fast, yet a terabyte takes minutes: the scan still reads when it is stopped.
    const QString image = MakeImage(folder, QStringLiteral("vaste.img"), 1024 * 1024 * MiB, false);
    QVERIFY(!image.isEmpty());
    TSurfaceScanWindow window(image, QString(), Program(), nullptr);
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
}

void SurfaceElevationTest::elevationNotObtained_data() {
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("caption");
    QTest::newRow("the user declined") << true << QStringLiteral("Droits d'administrateur nécessaires");
    QTest::newRow("the program cannot be started") << false << QStringLiteral("Balayage impossible");
}

void SurfaceElevationTest::elevationNotObtained() {
    QFETCH(bool, declined);
    QFETCH(QString, caption);
    QTemporaryDir folder;
    const QString image = MakeImage(folder, QStringLiteral("carte.img"), MiB, true);
    const QString program = declined ? Program() : folder.filePath(QStringLiteral("introuvable.exe"));
    TSurfaceScanWindow window(image, QString(), program, nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    if (declined) {
        // What the system answers when the user says no to its question (ERROR_CANCELLED).
        window.Runner()->SetElevatedStarter([](const std::string&, const std::vector<std::string>&, std::intptr_t)
                                                -> std::unique_ptr<platform::TElevatedProcess> {
            throw platform::ElevationCancelledError("L'opération a été annulée par l'utilisateur.");
        });
    }
    QString message;
    connect(&window, &TSurfaceScanWindow::MessageShown, this, [&](const QString& shown) { message = shown; });
    window.show();
    window.Start();
    QVERIFY(!message.isEmpty());
    QVERIFY(!window.Running());
    QVERIFY(!window.Runner()->Elevated());
    if (declined) {
        QCOMPARE(message, QStringLiteral("La lecture de %1 demande les droits d'administrateur.\n\n"
                                         "Lancez Test de disque dur en tant qu'administrateur, ou dans une invite de "
                                         "commandes ouverte en tant qu'administrateur :\n    disktest --surface %1")
                              .arg(image));
    } else {
        QVERIFY2(message.startsWith(QStringLiteral("Le programme de balayage n'a pas pu être lancé : ")), qPrintable(message));
    }
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("SurfaceMessage"));
    QVERIFY(box != nullptr && box->isVisible());
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(window.SummaryLabel->text(), message);
    QCOMPARE(window.Cells().Count(), 0);
    QVERIFY(!window.ReportButton->isEnabled());
    box->close();
}

QTEST_MAIN(SurfaceElevationTest)
#include "SurfaceElevationTest.moc"
