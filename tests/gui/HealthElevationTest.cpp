// The health window on Windows when the user may not open the disk: the window
// starts disktest-helper elevated with the health operation, the disk and a pipe
// it made (Wine has no UAC: it simply starts), and the helper asks the real
// smartctl.exe beside it. Wine's disk is an image file, which has no health
// data: the window says so plainly, never "bon", and offers no self-test.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "devicetools/DeviceRunner.h"
#include "health/HealthWindow.h"
#include "win32/ElevationSupport.h"

using elevationtest::Helper;
using elevationtest::Program;
using elevationtest::Refused;
using elevationtest::TStarts;
using elevationtest::TWineDisk;

class HealthElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedHelperReadsTheHealth();

private:
    const TWineDisk FDisk = TWineDisk::FromEnvironment("HEALTH");
};

void HealthElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    const QString missing = elevationtest::ProgramOrHelperMissing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void HealthElevationTest::theElevatedHelperReadsTheHealth() {
    SKIP_UNLESS_WINE_DISK(FDisk);
    const QString smartctl = QFileInfo(Helper()).absoluteDir().absoluteFilePath(QStringLiteral("smartctl.exe"));
    if (!QFile::exists(smartctl))
        QSKIP("no smartctl.exe beside the helper: scripts/test-windows.sh builds it (scripts/smartctl-windows.sh)");
    QVERIFY(FDisk.Resize(64 * 1048576));
    THealthWindow window(FDisk.device, QString(), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    window.show();
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    // The helper, with the operation, the disk and the window's pipe: nothing else.
    const QString wrongStart = elevationtest::NotOneHelperStart(starts, QStringLiteral("--sante"), FDisk.device);
    QVERIFY2(wrongStart.isEmpty(), qPrintable(wrongStart));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
    QVERIFY(window.Record().has_value());
    // smartctl.exe was found and asked: no health data, rather than smartctl missing.
    QCOMPARE(window.Record()->state, QStringLiteral("no_data"));
    QVERIFY2(!window.VerdictLabel->text().contains(QStringLiteral("bon")), qPrintable(window.VerdictLabel->text()));
    QVERIFY(window.MessageLabel->isVisible());
    QVERIFY2(window.MessageLabel->text().contains(QStringLiteral("--surface")), qPrintable(window.MessageLabel->text()));
    QVERIFY(!window.ShortTestButton->isEnabled());
    QVERIFY(window.ReportButton->isEnabled());
}

QTEST_MAIN(HealthElevationTest)
#include "HealthElevationTest.moc"
