// The health of a disk on the real window (offscreen): its command, the device
// dialog, and the health window fed by a real child. The disks that have SMART
// are those of the VM bed (qemu's AHCI and NVMe disks): their answers are the
// JSON lines of the real `disktest --sante DEV --json` there, recorded by
// tests/gui/health/record.sh into tests/gui/health/, and played here by the
// stand-in child. A device with no health data is a loop device of the
// test's own, through the real program, its real helper and the real smartctl.
// Run as an ordinary user (ctest does it), as the window always runs. The VM
// bed's health scenario also runs healthOfALiveDisk on its AHCI disk: the
// window through the real program and the real smartctl, live.
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <unistd.h>

#include <cstdio>

#include "GuiTestSupport.h"
#include "capacityprobe/ProbeWindow.h"
#include "devicetools/DeviceRunner.h"
#include "health/HealthTool.h"
#include "health/HealthWindow.h"
#include "surfacescan/SurfaceScanWindow.h"

namespace {

const QString StandInFolder = QStringLiteral(DISKTEST_STANDIN_FOLDER);
const QString Recorded = QStringLiteral(DISKTEST_HEALTH_RECORDED);
const QString Program = QStringLiteral(DISKTEST_PROGRAM);

QString RecordedFile(const QString& name) { return Recorded + QLatin1Char('/') + name; }

QStringList RecordedLines(const QString& name) {
    QFile file(RecordedFile(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString SelfTestLine(const char* state, int done, int secondsLeft, const QString& text) {
    return QStringLiteral(
               R"({"event":"self_test","test":"health","kind":"short","state":"%1","done_percent":%2,"seconds_left":%3,"text":"%4"})")
        .arg(QLatin1String(state))
        .arg(done)
        .arg(secondsLeft)
        .arg(text);
}

// The child the window starts: the stand-in, which answers `--sante DEV --json` with a
// recorded answer and plays a scenario for a self-test (tests/gui/surface/standin-disktest.sh).
struct StandIn {
    QTemporaryDir Folder;
    QString Device = Folder.filePath(QStringLiteral("device.img"));
    QString Notes = Folder.filePath(QStringLiteral("notes"));
    QString Program = StandInFolder + QStringLiteral("/standin-disktest.sh");

    explicit StandIn(const QString& recorded) {
        QFile device(Device);
        device.open(QIODevice::WriteOnly);
        qputenv("DISKTEST_STANDIN_HEALTH", RecordedFile(recorded).toLocal8Bit());
        qputenv("DISKTEST_STANDIN_NOTES", Notes.toLocal8Bit());
        Play({});
    }
    ~StandIn() { qunsetenv("DISKTEST_STANDIN_HEALTH"); }
    void Play(const QStringList& steps) const {
        QFile scenario(Folder.filePath(QStringLiteral("scenario")));
        scenario.open(QIODevice::WriteOnly);
        scenario.write((steps.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        qputenv("DISKTEST_STANDIN_SCENARIO", scenario.fileName().toLocal8Bit());
    }
    QStringList NoteLines() const {
        QFile file(Notes);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

QStringList Column(const QTreeWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->topLevelItemCount(); ++row) texts << table->topLevelItem(row)->text(column);
    return texts;
}

QString ReportOf(THealthWindow& window, const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("rapport.txt"));
    if (!window.SaveReportTo(path)) return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// A device node of the test's own that the user may not read (AsUserWithDevice.sh gives one when the
// tests start as root): a loop device, which has no health data. Empty otherwise.
QString UnusableDevice() { return qEnvironmentVariable("DISKTEST_TEST_DEVICE"); }

// The stand-in pkexec gives the user the rights to the device that root's child has; taken back after.
struct GrantedDevice {
    GrantedDevice() { qputenv("DISKTEST_PKEXEC_GRANT", UnusableDevice().toLocal8Bit()); }
    ~GrantedDevice() {
        qunsetenv("DISKTEST_PKEXEC_GRANT");
        QFile::setPermissions(UnusableDevice(), {});
    }
};

}  // namespace

class HealthWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandInMenuAndToolBar();
    void healthOfTheVmDisks_data();
    void healthOfTheVmDisks();
    void selfTestToItsEnd();
    void stopAbortsTheSelfTest();
    void noHealthDataOnALoopDevice();
    void selfTestThroughPkexec();
    void healthLineOfTheDeviceWindows_data();
    void healthLineOfTheDeviceWindows();
    void healthOfALiveDisk();
};

void HealthWindowTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Inside the VM bed the live case runs as root, as smartctl needs to ask a disk for its health.
    if (qEnvironmentVariableIsEmpty("DISKTEST_HEALTH_LIVE_DEVICE"))
        QVERIFY2(::geteuid() != 0, "run this test as an ordinary user (ctest runs it as nobody)");
    for (const char* name : {"ahci.jsonl", "ahci-self-test.jsonl", "nvme-critical.jsonl", "usb-stick.jsonl"})
        QVERIFY2(!RecordedLines(QString::fromLatin1(name)).isEmpty(), name);
}

void HealthWindowTest::commandInMenuAndToolBar() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    QAction* action = fixture.Tools.Health.Action;
    QCOMPARE(action->text(), QStringLiteral("Santé du &disque ..."));
    const QList<QAction*> items = form.ActionMainMenuBar->actions()[0]->menu()->actions();
    QCOMPARE(items.indexOf(action), items.indexOf(fixture.Tools.Probe.Action) + 1);
    QVERIFY(form.ActionToolBar->actions().contains(action));
    QVERIFY(action->isEnabled());

    // Alt+F, then D: the dialog, for the health.
    fixture.Tools.Devices.List = [] {
        platform::TDeviceInfo disk;
        disk.path = "/dev/sda";
        disk.model = "QEMU SATA DISK";
        disk.size = 128 * 1048576;
        disk.transport = "sata";
        return std::vector<platform::TDeviceInfo>{disk};
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString caption;
    int listed = -1;
    WhenModalShown([&](QDialog* dialog) {
        caption = dialog->windowTitle();
        listed = dialog->findChild<QTreeWidget*>()->topLevelItemCount();
        dialog->reject();
    });
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(form.ActionMainMenuBar->activeAction() != nullptr);
    QMenu* menu = form.ActionMainMenuBar->activeAction()->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_D);
    QTRY_COMPARE(listed, 1);
    QCOMPARE(caption, QStringLiteral("Santé d'un disque"));
    QVERIFY(form.findChildren<THealthWindow*>().isEmpty());  // Annuler: nothing read
}

void HealthWindowTest::healthOfTheVmDisks_data() {
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<bool>("attributes");
    QTest::newRow("qemu's AHCI disk: bon, its attributes and its self-test log")
        << QStringLiteral("ahci.jsonl") << QStringLiteral("bon") << QString() << QStringLiteral("QEMU SATA DISK")
        << QStringLiteral("inconnu")
        << QStringList{QStringLiteral("Secteurs réalloués"), QStringLiteral("Heures de fonctionnement"),
                       QStringLiteral("Mises sous tension"), QStringLiteral("Température")}
        << true;
    QTest::newRow("qemu's NVMe disk, a critical warning set: mauvais, with its reason")
        << QStringLiteral("nvme-critical.jsonl") << QStringLiteral("mauvais") << QStringLiteral("réserve sous le seuil")
        << QStringLiteral("QEMU NVMe Ctrl") << QStringLiteral("SSD (sans rotation)")
        << QStringList{QStringLiteral("Avertissement critique"), QStringLiteral("Réserve disponible"),
                       QStringLiteral("Usure"), QStringLiteral("Erreurs de support"), QStringLiteral("Arrêts non sûrs")}
        << false;
}

void HealthWindowTest::healthOfTheVmDisks() {
    QFETCH(QString, recorded);
    QFETCH(QString, verdict);
    QFETCH(QString, reason);
    QFETCH(QString, model);
    QFETCH(QString, rotation);
    QFETCH(QStringList, figures);
    QFETCH(bool, attributes);
    StandIn standIn(recorded);
    THealthWindow window(standIn.Device, QStringLiteral("Disque de la VM"), standIn.Program, nullptr);
    QSignalSpy shown(&window, &THealthWindow::Shown);
    window.show();
    window.Start();
    QVERIFY(window.Running());
    QVERIFY(!window.ShortTestButton->isEnabled());  // nothing to start before the health is known
    QTRY_VERIFY(!window.Running());
    QCOMPARE(shown.count(), 1);
    QVERIFY(standIn.NoteLines().contains(QStringLiteral("args --sante %1 --json").arg(standIn.Device)));

    QCOMPARE(window.VerdictLabel->text(), QStringLiteral("Verdict : ") + verdict);
    QVERIFY2(reason.isEmpty() ? window.ReasonsLabel->isHidden() : window.ReasonsLabel->text().contains(reason),
             qPrintable(window.ReasonsLabel->text()));
    QCOMPARE(window.ModelValue->text(), model);
    QVERIFY(!window.SerialValue->text().isEmpty());
    QVERIFY(window.SerialValue->text() != QStringLiteral("inconnu"));
    QCOMPARE(window.RotationValue->text(), rotation);
    QVERIFY(window.CapacityValue->text().contains(QStringLiteral("Mo")));
    const QStringList labels = Column(window.Figures, 0);
    for (const QString& figure : figures) QVERIFY2(labels.contains(figure), qPrintable(figure + QStringLiteral(" in ") + labels.join(QStringLiteral(", "))));
    for (const QString& value : Column(window.Figures, 1)) QVERIFY(!value.isEmpty());
    // The whole table is there for those who ask for it.
    QCOMPARE(window.AttributesToggle->isVisible(), attributes);
    QVERIFY(!window.Attributes->isVisible());
    if (attributes) {
        window.AttributesToggle->click();
        QVERIFY(window.Attributes->isVisible());
        QVERIFY(window.Attributes->topLevelItemCount() >= figures.size());
        QVERIFY(Column(window.Attributes, 1).contains(QStringLiteral("Secteurs réalloués")));
    }
    QVERIFY(window.ShortTestButton->isEnabled());
    QVERIFY(window.ExtendedTestButton->isEnabled());
    QVERIFY(!window.StopButton->isEnabled());
    QCOMPARE(window.TestLog->accessibleName(), QStringLiteral("Journal des autotests"));
    QCOMPARE(window.VerdictLabel->accessibleName(), QStringLiteral("Verdict de santé"));

    // Ctrl+S: the report holds the health section.
    QVERIFY(window.ActionReport->isEnabled());
    QTemporaryDir folder;
    const QString report = ReportOf(window, folder);
    QVERIFY(report.contains(QStringLiteral("Commande : Santé du disque")));
    QVERIFY(report.contains(QStringLiteral("Santé : ") + verdict + QLatin1Char('\n')));
    if (!reason.isEmpty()) QVERIFY(report.contains(QStringLiteral("  - ") + reason));
    QVERIFY(report.contains(QStringLiteral("  Modèle : ") + model));
    for (const QString& figure : figures) QVERIFY2(report.contains(QStringLiteral("  ") + figure + QStringLiteral(" : ")), qPrintable(figure));
    QCOMPARE(report.contains(QStringLiteral("Attributs (n°, nom, valeur, pire, seuil, valeur brute) :")), attributes);
    QVERIFY(report.contains(QStringLiteral("Journal des autotests :")));
}

// A short self-test to its end, as the real command ran it on qemu's AHCI disk: its result, then
// the health read anew with the log.
void HealthWindowTest::selfTestToItsEnd() {
    StandIn standIn(QStringLiteral("ahci.jsonl"));
    THealthWindow window(standIn.Device, QString(), standIn.Program, nullptr);
    window.show();
    window.Start();
    QTRY_VERIFY(!window.Running());
    const int logBefore = window.TestLog->topLevelItemCount();
    QSignalSpy shown(&window, &THealthWindow::Shown);
    standIn.Play(RecordedLines(QStringLiteral("ahci-self-test.jsonl")));
    window.ShortTestButton->click();
    QVERIFY(window.SelfTestRunning());
    QVERIFY(!window.ShortTestButton->isEnabled());
    QVERIFY(!window.RefreshButton->isEnabled());
    QTRY_VERIFY(!window.Running());
    QVERIFY(standIn.NoteLines().contains(QStringLiteral("args --sante %1 --autotest court --json").arg(standIn.Device)));
    QCOMPARE(shown.count(), 2);  // the health before the test, and after it
    QCOMPARE(window.TestProgress->value(), 100);
    QCOMPARE(window.TestStatus->text(), QStringLiteral("Completed without error"));
    QCOMPARE(window.TestLog->topLevelItemCount(), logBefore + 1);
    QVERIFY(Column(window.TestLog, 1).contains(QStringLiteral("Completed without error")));
    QVERIFY(window.ShortTestButton->isEnabled());
    QTemporaryDir folder;
    const QString report = ReportOf(window, folder);
    QVERIFY(report.contains(QStringLiteral("Dernier autotest : Completed without error")));
    QVERIFY(report.contains(QStringLiteral("Completed without error — à ")));
}

// The stop (the button, Échap) ends the child, which aborts the self-test on the device and says so.
void HealthWindowTest::stopAbortsTheSelfTest() {
    StandIn standIn(QStringLiteral("ahci.jsonl"));
    THealthWindow window(standIn.Device, QString(), standIn.Program, nullptr);
    window.show();
    window.Start();
    QTRY_VERIFY(!window.Running());
    standIn.Play({SelfTestLine("started", 0, 600, {}),
                  QStringLiteral("stoppable ") + SelfTestLine("stopped", 10, 0, QStringLiteral("autotest interrompu à la demande")),
                  QStringLiteral("forever ") + SelfTestLine("running", 10, 540, QStringLiteral("Self-test routine in progress"))});
    window.ExtendedTestButton->click();
    QTRY_COMPARE(window.TestProgress->value(), 10);
    QVERIFY(standIn.NoteLines().contains(QStringLiteral("args --sante %1 --autotest long --json").arg(standIn.Device)));
    QVERIFY2(window.TestStatus->text().contains(QStringLiteral("10 % fait")), qPrintable(window.TestStatus->text()));
    QVERIFY2(window.TestStatus->text().contains(QStringLiteral("reste environ 9 min 00 s")), qPrintable(window.TestStatus->text()));
    QVERIFY(window.StopButton->isEnabled());
    QVERIFY(!window.ShortTestButton->isEnabled());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.StopButton->isEnabled());  // asked once
    QTRY_VERIFY(!window.Running());
    QCOMPARE(window.TestStatus->text(), QStringLiteral("autotest interrompu à la demande"));
    QVERIFY(window.ExtendedTestButton->isEnabled());
}

// A loop device has no health data: the real program, through the helper that the stand-in pkexec
// starts, asks the real smartctl, and the window says so plainly, with what is left to do; never "bon".
void HealthWindowTest::noHealthDataOnALoopDevice() {
    if (UnusableDevice().isEmpty()) QSKIP("no loop device of the test's own: the test starts as root to have one");
    QTemporaryDir notes;
    qputenv("DISKTEST_STANDIN_NOTES", notes.filePath(QStringLiteral("notes")).toLocal8Bit());
    const GrantedDevice granted;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
    THealthWindow window(UnusableDevice(), QString(), Program, nullptr);
    window.show();
    window.Start();
    qputenv("PATH", path);
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 30000);
    QFile pkexecNotes(notes.filePath(QStringLiteral("notes")));
    QVERIFY(pkexecNotes.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(pkexecNotes.readAll())
                .contains(QStringLiteral("/disktest-helper --sante %1\n").arg(UnusableDevice())));
    QVERIFY(window.Record().has_value());
    QVERIFY(!window.Record()->HasData());
    QVERIFY2(!window.VerdictLabel->text().contains(QStringLiteral("bon")), qPrintable(window.VerdictLabel->text()));
    QVERIFY(window.MessageLabel->isVisible());
    QVERIFY2(window.MessageLabel->text().contains(QStringLiteral("--surface")), qPrintable(window.MessageLabel->text()));
    QVERIFY(!window.ShortTestButton->isEnabled());
    QVERIFY(!window.ExtendedTestButton->isEnabled());
    QTemporaryDir folder;
    const QString report = ReportOf(window, folder);
    QVERIFY(report.contains(QStringLiteral("Santé : ") + window.Record()->verdictWord));
    QVERIFY(!report.contains(QStringLiteral("Identité :")));
}

// A device the user may not use: the health and then a self-test through pkexec, each as the helper
// takes it, an operation and the device and nothing else.
void HealthWindowTest::selfTestThroughPkexec() {
    if (UnusableDevice().isEmpty()) QSKIP("no device the user may not read: the test starts as root to have one");
    StandIn standIn(QStringLiteral("ahci.jsonl"));
    standIn.Play(RecordedLines(QStringLiteral("ahci-self-test.jsonl")));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
    THealthWindow window(UnusableDevice(), QString(), standIn.Program, nullptr);
    window.show();
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY(!window.Running());
    QVERIFY(window.ShortTestButton->isEnabled());
    window.ShortTestButton->click();
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY(!window.Running());
    qputenv("PATH", path);
    QCOMPARE(window.TestStatus->text(), QStringLiteral("Completed without error"));
    const QString helper = StandInFolder + QStringLiteral("/disktest-helper");
    const QStringList notes = standIn.NoteLines();
    QVERIFY(notes.contains(QStringLiteral("pkexec %1 --sante %2").arg(helper, UnusableDevice())));
    QVERIFY(notes.contains(QStringLiteral("pkexec %1 --autotest-court %2").arg(helper, UnusableDevice())));
}

// The scan's and the probe's windows show the device's health line when it has one, and nothing otherwise;
// their reports hold it.
void HealthWindowTest::healthLineOfTheDeviceWindows_data() {
    QTest::addColumn<bool>("probe");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("line");
    QTest::newRow("scan, AHCI disk") << false << QStringLiteral("ahci.jsonl") << QStringLiteral("Santé du disque : bon");
    QTest::newRow("probe, NVMe disk with a critical warning")
        << true << QStringLiteral("nvme-critical.jsonl") << QStringLiteral("Santé du disque : mauvais — ");
    QTest::newRow("scan, USB stick: nothing") << false << QStringLiteral("usb-stick.jsonl") << QString();
}

void HealthWindowTest::healthLineOfTheDeviceWindows() {
    QFETCH(bool, probe);
    QFETCH(QString, recorded);
    QFETCH(QString, line);
    StandIn standIn(recorded);
    // The run itself waits until the health line has come or not: the line never holds it up.
    const QString go = standIn.Folder.filePath(QStringLiteral("go"));
    standIn.Play({QStringLiteral("waitfile ") + go, QStringLiteral("exit 2")});
    std::unique_ptr<QWidget> window;
    QLabel* label = nullptr;
    if (probe) {
        auto* probeWindow = new TProbeWindow(TProbeWindow::TMode::Probe, standIn.Device, QString(), standIn.Program, nullptr);
        window.reset(probeWindow);
        label = probeWindow->HealthLabel;
        probeWindow->show();
        probeWindow->Start();
        QVERIFY(probeWindow->Running());
    } else {
        auto* scanWindow = new TSurfaceScanWindow(standIn.Device, QString(), standIn.Program, nullptr);
        window.reset(scanWindow);
        label = scanWindow->HealthLabel;
        scanWindow->show();
        scanWindow->Start();
        QVERIFY(scanWindow->Running());
    }
    QCOMPARE(label->accessibleName(), QStringLiteral("Santé du disque"));
    if (line.isEmpty()) {
        QTest::qWait(500);  // the stand-in has long answered
        QVERIFY(label->isHidden());
    } else {
        QTRY_VERIFY(label->isVisible());
        QVERIFY2(label->text().startsWith(line), qPrintable(label->text()));
    }
    QFile(go).open(QIODevice::WriteOnly);
    if (probe) {
        auto* probeWindow = static_cast<TProbeWindow*>(window.get());
        QTRY_VERIFY(!probeWindow->Running());
        QCOMPARE(QString::fromStdString(probeWindow->Record().healthLine), label->isVisible() ? label->text() : QString());
    } else {
        auto* scanWindow = static_cast<TSurfaceScanWindow*>(window.get());
        QTRY_VERIFY(!scanWindow->Running());
        QCOMPARE(QString::fromStdString(scanWindow->Record().healthLine), label->isVisible() ? label->text() : QString());
    }
}

// The real program and the real smartctl on a disk that has SMART: inside the VM bed, whose health
// scenario names its AHCI disk (DISKTEST_HEALTH_LIVE_DEVICE) and runs this case as root there.
void HealthWindowTest::healthOfALiveDisk() {
    const QString device = qEnvironmentVariable("DISKTEST_HEALTH_LIVE_DEVICE");
    if (device.isEmpty()) QSKIP("no disk with SMART here: the VM bed's health scenario runs this case on its AHCI disk");
    THealthWindow window(device, QStringLiteral("Disque SATA de la VM"), Program, nullptr);
    window.show();
    QElapsedTimer shown;
    shown.start();
    window.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
    std::printf("  mesure| fenêtre : santé montrée en %lld ms\n", static_cast<long long>(shown.elapsed()));
    QVERIFY(window.Record().has_value());
    QVERIFY(window.Record()->HasData());
    QCOMPARE(window.VerdictLabel->text(), QStringLiteral("Verdict : bon"));
    QCOMPARE(window.ModelValue->text(), qEnvironmentVariable("DISKTEST_HEALTH_LIVE_MODEL"));
    QVERIFY(Column(window.Figures, 0).contains(QStringLiteral("Secteurs réalloués")));
    QVERIFY(window.ShortTestButton->isEnabled());
    QTemporaryDir folder;
    const QString report = ReportOf(window, folder);
    QVERIFY(report.contains(QStringLiteral("Commande : Santé du disque")));
    QVERIFY(report.contains(QStringLiteral("Santé : bon\n")));
    QVERIFY(report.contains(QStringLiteral("  Modèle : ") + qEnvironmentVariable("DISKTEST_HEALTH_LIVE_MODEL")));
}

QTEST_MAIN(HealthWindowTest)
#include "HealthWindowTest.moc"
