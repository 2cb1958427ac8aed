// The capacity probe's window on Windows when the user may not use the disk:
// the window starts disktest-helper elevated (Wine has no UAC, so there it
// simply starts) with the operation, the disk and a pipe it made, and the
// helper's JSON lines come back through that pipe. A seam says that the user
// is refused the disk, so that the elevated path is taken; the disk is one that
// Wine can read, an image file behind \\.\PhysicalDriveN
// (win32/ElevationSupport.h). A stop closes the pipe: the helper's next write
// fails, it puts the content back and ends.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "capacityprobe/ProbeWindow.h"
#include "surfacescan/DeviceRunner.h"
#include "win32/ElevationSupport.h"

using elevationtest::Helper;
using elevationtest::ProcessGone;
using elevationtest::Program;
using elevationtest::Refused;
using elevationtest::TStarts;
using elevationtest::TWineDisk;

namespace {

constexpr qint64 MiB = 1048576;

QByteArray Hash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

}  // namespace

class ProbeElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedHelperProbesTheDisk_data();
    void theElevatedHelperProbesTheDisk();

private:
    const TWineDisk FDisk = TWineDisk::FromEnvironment("PROBE");
};

void ProbeElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(QFile::exists(Program()), qPrintable(Program()));
    QVERIFY2(QFile::exists(Helper()), qPrintable(Helper()));
}

void ProbeElevationTest::theElevatedHelperProbesTheDisk_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("stop");
    QTest::newRow("to its end") << false << false;
    QTest::newRow("Échap: the pipe closes, the helper restores") << false << true;
    QTest::newRow("a restore without a journal: the helper's refusal") << true << false;
}

void ProbeElevationTest::theElevatedHelperProbesTheDisk() {
    QFETCH(bool, restore);
    QFETCH(bool, stop);
    SKIP_UNLESS_WINE_DISK(FDisk);
    QTemporaryDir folder;
    const QString journals = QDir::toNativeSeparators(folder.filePath(QStringLiteral("journaux")));
    QVERIFY(QDir().mkpath(journals));
    // Wine hands the elevated helper this process's environment (Windows would give it its own).
    qputenv("DISKTEST_JOURNAL_DIR", journals.toLocal8Bit());
    {
        QFile file(FDisk.image);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bytes(MiB, Qt::Uninitialized);
        for (qint64 mib = 0; mib < 128; ++mib) {
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + mib * 7 + i / 4093) & 0xFF);
            QCOMPARE(file.write(bytes), bytes.size());
        }
    }
    const QByteArray before = Hash(FDisk.image);
    TProbeWindow window(restore ? TProbeWindow::TMode::Restore : TProbeWindow::TMode::Probe, FDisk.device, QString(),
                        Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    if (stop) {
        connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
            if (line.contains("\"test_started\"")) QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
        });
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    // The helper, with the operation, the disk and the window's pipe: nothing else.
    const QString option = restore ? QStringLiteral("--restaurer") : QStringLiteral("--capacite");
    QCOMPARE(starts.programs, QStringList{Helper()});
    QCOMPARE(starts.arguments.size(), std::size_t{1});
    const QStringList& arguments = starts.arguments.front();
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments.mid(0, 2), (QStringList{option, FDisk.device}));
    QVERIFY2(elevationtest::IsWindowPipe(arguments[2], option), qPrintable(arguments[2]));
    const qint64 pid = window.Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 120000);
    QVERIFY(ProcessGone(pid));
    if (restore) {
        QCOMPARE(window.SummaryLabel->text(), QStringLiteral("Restauration : non lancée"));
        QCOMPARE(window.LineList->count(), 1);
        QVERIFY2(window.LineList->item(0)->text().contains(QStringLiteral("aucun journal à restaurer pour %1").arg(FDisk.device)),
                 qPrintable(window.LineList->item(0)->text()));
    } else {
        QVERIFY2(window.Journal().startsWith(journals), qPrintable(window.Journal()));
    }
    if (stop) {
        QCOMPARE(window.SummaryLabel->text(),
                 QStringLiteral("Sonde de capacité : arrêtée — le contenu d'origine de %1 a été remis en place (son journal est effacé).")
                     .arg(FDisk.device));
    } else if (!restore) {
        QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Sonde de capacité : authentique — ")),
                 qPrintable(window.SummaryLabel->text()));
        QVERIFY(window.ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi — ")));
    }
    QVERIFY2(Hash(FDisk.image) == before, "the disk was not put back as it was");
    QCOMPARE(QDir(journals).entryList(QDir::Files), QStringList());
    qunsetenv("DISKTEST_JOURNAL_DIR");
}

QTEST_MAIN(ProbeElevationTest)
#include "ProbeElevationTest.moc"
