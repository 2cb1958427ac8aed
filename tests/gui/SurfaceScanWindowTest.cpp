// The surface scan's window side on the real window (offscreen): the command,
// the device dialog, and the scan window fed by a real child, a stand-in for
// `disktest --surface DEV --json` that plays a scripted JSON stream; pkexec is
// a stand-in first on the PATH. Run as an ordinary user (ctest does it), as
// the window always runs: a device the user cannot read goes through pkexec.
#include <QAccessible>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "devicetools/DeviceDialog.h"
#include "surfacescan/SurfaceMap.h"
#include "devicetools/DeviceRunner.h"
#include "surfacescan/SurfaceScanTool.h"
#include "surfacescan/SurfaceScanWindow.h"

namespace {

constexpr qint64 MiB = 1048576;
constexpr qint64 DeviceSize = 1000 * MiB;  // 1000 cells of 1 Mio
const QString StandInFolder = QStringLiteral(DISKTEST_STANDIN_FOLDER);

QString Started(const QString& path, qint64 size = DeviceSize) {
    return QStringLiteral(R"({"event":"test_started","test":"surface","path":"%1","size":%2,"logical_sector":512,"physical_sector":4096})")
        .arg(path)
        .arg(size);
}
QString Region(qint64 offset, qint64 length, const char* state) {
    return QStringLiteral(R"({"event":"region","test":"surface","offset":%1,"length":%2,"seconds":0.25,"state":"%3"})")
        .arg(offset)
        .arg(length)
        .arg(QLatin1String(state));
}
QString Speed(qint64 from, qint64 to, double seconds) {
    return QStringLiteral(R"({"event":"speed","test":"surface","step":"surface","from":%1,"to":%2,"seconds":%3,"bytes_per_second":%4})")
        .arg(from)
        .arg(to)
        .arg(seconds)
        .arg(static_cast<qint64>((to - from) / seconds));
}
QString Progress(qint64 done, double seconds) {
    return QStringLiteral(R"({"event":"progress","test":"surface","step":"surface","done":%1,"total":%2,"seconds":%3})")
        .arg(done)
        .arg(DeviceSize)
        .arg(seconds);
}
QString Error(const QString& line) {
    return QStringLiteral(R"({"event":"error","test":"surface","line":"%1","context":"Lecture","message":"Erreur"})").arg(line);
}
QString Summary(const char* result, qint64 read, qint64 unreadable, const QString& text) {
    return QStringLiteral(R"({"event":"summary","test":"surface","result":"%1","bytes_read":%2,"unreadable_bytes":%3,"not_read_bytes":0,"slow_regions":[],"seconds":42,"bytes_per_second":24672376,"text":"%4"})")
        .arg(QLatin1String(result))
        .arg(read)
        .arg(unreadable)
        .arg(text);
}

const QString BadLine = QStringLiteral("[Erreur] Lecture de /dev/standin: secteurs 638976 à 638983 illisibles");
const QString FailedText = QStringLiteral("Surface : échec — 4096 octets illisibles");
const QString StoppedText = QStringLiteral("Surface : arrêté");

// One scan the stand-in plays: its scenario, its notes, and the file that lets it go on.
struct StandIn {
    QTemporaryDir Folder;
    QString Device = Folder.filePath(QStringLiteral("device.img"));
    QString Go = Folder.filePath(QStringLiteral("go"));
    QString Notes = Folder.filePath(QStringLiteral("notes"));
    QString Program = StandInFolder + QStringLiteral("/standin-disktest.sh");

    StandIn() {
        QFile device(Device);
        device.open(QIODevice::WriteOnly);  // an image the user may read
    }
    // What the next child started plays.
    void Play(const QStringList& steps) const {
        QFile scenario(Folder.filePath(QStringLiteral("scenario")));
        scenario.open(QIODevice::WriteOnly);
        scenario.write((steps.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        qputenv("DISKTEST_STANDIN_SCENARIO", scenario.fileName().toLocal8Bit());
        qputenv("DISKTEST_STANDIN_NOTES", Notes.toLocal8Bit());
    }
    QStringList NoteLines() const {
        QFile file(Notes);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    pid_t Pid() const {
        for (const QString& line : NoteLines())
            if (line.startsWith(QLatin1String("pid "))) return static_cast<pid_t>(line.mid(4).toInt());
        return 0;
    }
    void LetGoOn() const { QFile(Go).open(QIODevice::WriteOnly); }
};

// A device node of the test's own that the user may not read (AsUserWithDevice.sh gives one when the
// tests start as root): what the window sends through pkexec. Empty otherwise.
QString UnusableDevice() { return qEnvironmentVariable("DISKTEST_TEST_DEVICE"); }
const QString Helper = StandInFolder + QStringLiteral("/disktest-helper");

bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH; }

// The colour painted at the middle of each cell, as a user sees it.
QColor PaintedCell(TSurfaceScanWindow& window, int cell) {
    const QImage image = window.Map->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint centre = window.Map->CellRect(cell).center();
    return image.pixelColor(QPoint(qRound(centre.x() * ratio), qRound(centre.y() * ratio)));
}

void CheckCells(TSurfaceScanWindow& window, const QList<QPair<int, TRegionState>>& expected) {
    for (const auto& [cell, state] : expected) {
        const QString where = QStringLiteral("cell %1").arg(cell);
        QVERIFY2(window.Cells().State(cell) == state, qPrintable(where));
        const QColor painted = PaintedCell(window, cell);
        const QColor colour = SurfaceStateColour(state, window.Map->palette());
        QVERIFY2(painted.rgb() == colour.rgb(), qPrintable(where + QStringLiteral(": ") + painted.name() +
                                                            QStringLiteral(" for ") + colour.name()));
    }
}

// The scan with a slow part, a very slow one and an unreadable run of 8
// sectors inside cell 312, then a pause until the test lets it finish.
QStringList DamagedScan(const StandIn& standIn) {
    return {Started(standIn.Device),
            Region(0, 300 * MiB, "normal"),
            Speed(0, 300 * MiB, 3.0),
            Region(300 * MiB, 10 * MiB, "slow"),
            Region(310 * MiB, 2 * MiB, "very_slow"),
            Region(312 * MiB, 4096, "unreadable"),
            Error(BadLine),
            Region(312 * MiB + 4096, 88 * MiB - 4096, "normal"),
            Speed(300 * MiB, 400 * MiB, 7.0),
            Progress(400 * MiB, 10.0),
            QStringLiteral("waitfile ") + standIn.Go,
            Region(400 * MiB, 600 * MiB, "normal"),
            Speed(400 * MiB, 1000 * MiB, 6.0),
            Progress(1000 * MiB, 16.0),
            Summary("failed", DeviceSize - 4096, 4096, FailedText),
            QStringLiteral("exit 1")};
}

// A scan that reads on until it is stopped.
QStringList EndlessScan(const StandIn& standIn, bool deaf) {
    return {Started(standIn.Device), Region(0, 100 * MiB, "normal"),
            deaf ? QStringLiteral("deaf") : QStringLiteral("stoppable ") + Summary("stopped", 100 * MiB, 0, StoppedText),
            QStringLiteral("forever ") + Progress(100 * MiB, 1.0)};
}

QPalette DarkPalette() { return QPalette(QColor(49, 54, 59)); }

std::vector<platform::TDeviceInfo> FakeDevices() {
    platform::TDeviceInfo stick;
    stick.path = "/dev/sdb";
    stick.vendor = "SanDisk ";
    stick.model = "Ultra   ";
    stick.size = 16 * 1000 * MiB;
    stick.removable = true;
    stick.transport = "usb";
    stick.partitions = {{"/dev/sdb1", 8000 * MiB, {"/media/usb", "/mnt/copy"}},
                        {"/dev/sdb2", 8000 * MiB, {}},
                        {"/dev/sdb3", 100 * MiB, {"/boot/efi"}}};
    platform::TDeviceInfo loop;
    loop.path = "/dev/loop3";
    loop.size = 64 * MiB;
    loop.transport = "loop";
    loop.backingFile = "/tmp/faulty.img";
    loop.mountPoints = {"/mnt/whole"};
    platform::TDeviceInfo disk;
    disk.path = "/dev/nvme0n1";
    disk.model = "Samsung SSD 980";
    disk.size = 500 * 1000 * MiB;
    return {stick, loop, disk};
}

}  // namespace

class SurfaceScanWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cellsOfADevice_data();
    void cellsOfADevice();
    void commandInMenuAndToolBar();
    void deviceDialogListsTheDevices();
    void deviceDialogTakesAnImageFile();
    void mapFollowsTheScan_data();
    void mapFollowsTheScan();
    void reportOfAScan();
    void stopEndsTheChild_data();
    void stopEndsTheChild();
    void endOfTheProgramEndsTheScan_data();
    void endOfTheProgramEndsTheScan();
    void withoutTheRights_data();
    void withoutTheRights();
    void pkexecRunsTheScan();
    void refusalIsShown();
    void theProgramItselfScansAnImageFile();
};

void SurfaceScanWindowTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // As root every file is readable and pkexec is never needed: the window never runs so.
    QVERIFY2(::geteuid() != 0, "run this test as an ordinary user (ctest runs it as nobody)");
}

void SurfaceScanWindowTest::cellsOfADevice_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("sector");
    QTest::addColumn<int>("cells");
    QTest::addColumn<qint64>("cellBytes");
    QTest::newRow("1000 Mio: the fewest cells") << DeviceSize << qint64{512} << 1000 << MiB;
    QTest::newRow("500 Gio: a cell per 256 Mio") << 500 * 1024 * MiB << qint64{512} << 2000 << 256 * MiB;
    QTest::newRow("4 Tio: the most cells") << 4 * 1024 * 1024 * MiB << qint64{4096} << 4000 << qint64{268436} * 4096;
    QTest::newRow("a size not a multiple of the cells") << qint64{1000} * 4096 + 512 << qint64{4096} << 1001 << qint64{4096};
    QTest::newRow("smaller than 1000 sectors: a cell a sector") << qint64{300} * 512 << qint64{512} << 300 << qint64{512};
    QTest::newRow("empty") << qint64{0} << qint64{512} << 0 << qint64{512};
}

void SurfaceScanWindowTest::cellsOfADevice() {
    QFETCH(qint64, size);
    QFETCH(qint64, sector);
    QFETCH(int, cells);
    QFETCH(qint64, cellBytes);
    TSurfaceCells map;
    map.Reset(size, sector);
    QCOMPARE(map.Count(), cells);
    QCOMPARE(map.CellBytes(), cellBytes);
    if (cells == 0) return;
    // The last byte is in the last cell, and the worst state of a cell wins, whatever the order.
    QCOMPARE(map.CellOf(size - 1), cells - 1);
    map.Mark(size - 1, 1, TRegionState::Unreadable);
    map.Mark(size - 1, 1, TRegionState::Slow);
    QCOMPARE(map.State(cells - 1), TRegionState::Unreadable);
    map.Mark(0, 1, TRegionState::Slow);
    map.Mark(0, cellBytes * 2, TRegionState::Normal);
    QCOMPARE(map.State(0), TRegionState::Slow);
    QCOMPARE(map.State(1), TRegionState::Normal);
    QCOMPARE(map.Tally()[static_cast<std::size_t>(TRegionState::NotYetRead)], std::max(cells - 3, 0));
}

void SurfaceScanWindowTest::commandInMenuAndToolBar() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    const QList<QAction*> items = form.ActionMainMenuBar->actions()[0]->menu()->actions();
    QCOMPARE(items.indexOf(fixture.Tools.Surface.Action), 3);  // after the three commands
    QCOMPARE(fixture.Tools.Surface.Action->text(), QStringLiteral("Tester la &surface d'un périphérique ..."));
    QCOMPARE(form.ActionToolBar->actions().indexOf(fixture.Tools.Surface.Action), 2);  // after the stop button
    // The scan runs in a child: the command stays available while a test of the main window runs.
    QVERIFY(!form.ActionManager->actions().contains(fixture.Tools.Surface.Action));
    QVERIFY(fixture.Tools.Surface.Action->isEnabled());

    // Alt+F, then S: the dialog opens with the devices the window was given.
    fixture.Tools.Devices.List = FakeDevices;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    int listed = -1;
    WhenModalShown([&](QDialog* dialog) {
        listed = dialog->findChild<QTreeWidget*>()->topLevelItemCount();
        dialog->reject();
    });
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(form.ActionMainMenuBar->activeAction() != nullptr);
    QMenu* menu = form.ActionMainMenuBar->activeAction()->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_S);
    QTRY_COMPARE(listed, 3);
    QVERIFY(form.findChildren<TSurfaceScanWindow*>().isEmpty());  // Annuler: no scan
}

void SurfaceScanWindowTest::deviceDialogListsTheDevices() {
    TDeviceDialog dialog(nullptr);
    // Besides the stick, the loop device and the disk of an unknown bus: the other buses, and a
    // virtio disk that names no model.
    std::vector<platform::TDeviceInfo> devices = FakeDevices();
    const auto add = [&devices](const char* path, const char* model, const char* transport) {
        platform::TDeviceInfo device;
        device.path = path;
        device.model = model;
        device.transport = transport;
        device.size = 8 * MiB;
        devices.push_back(device);
    };
    add("/dev/vda", "", "virtio");
    add("/dev/mmcblk0", "SC64G", "mmc");
    add("/dev/sda", "WDC WD20EZRZ", "ata");
    add("/dev/nvme1n1", "", "nvme");
    dialog.ListDevices(devices);
    QTreeWidget* list = dialog.DeviceList;
    QCOMPARE(list->accessibleName(), QStringLiteral("Périphériques"));
    const QList<QStringList> expected{
        {"/dev/sdb", "SanDisk Ultra", "15.63 Go", "USB", "oui",
         "/dev/sdb1 → /media/usb, /mnt/copy; /dev/sdb3 → /boot/efi"},
        {"/dev/loop3", "Fichier image /tmp/faulty.img", "64.00 Mo", "loop", "non", "/dev/loop3 → /mnt/whole"},
        {"/dev/nvme0n1", "Samsung SSD 980", "488.28 Go", "inconnu", "non", "aucune"},
        {"/dev/vda", "disque virtio", "8.00 Mo", "virtio", "non", "aucune"},
        {"/dev/mmcblk0", "SC64G", "8.00 Mo", "SD", "non", "aucune"},
        {"/dev/sda", "WDC WD20EZRZ", "8.00 Mo", "SATA", "non", "aucune"},
        {"/dev/nvme1n1", "", "8.00 Mo", "NVMe", "non", "aucune"}};
    QCOMPARE(list->topLevelItemCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
        for (int column = 0; column < TDeviceDialog::ColumnCount; ++column)
            QCOMPARE(list->topLevelItem(row)->text(column), expected[row][column]);
    QCOMPARE(list->headerItem()->text(TDeviceDialog::MountedColumn), QStringLiteral("Partitions montées"));

    // OK waits for a choice.
    QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialog.SelectedPath(), QStringLiteral("/dev/sdb"));
    QCOMPARE(dialog.SelectedDescription(), QStringLiteral("SanDisk Ultra — 15.63 Go"));
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(dialog.SelectedDescription(), QStringLiteral("Fichier image /tmp/faulty.img — 64.00 Mo"));

    // No device could be read: the list says so and nothing can be chosen but an image.
    dialog.ListDevices({});
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(dialog.SelectedPath().isEmpty());
    QVERIFY(!ok->isEnabled());
}

void SurfaceScanWindowTest::deviceDialogTakesAnImageFile() {
    StandIn standIn;
    QFile image(standIn.Device);
    QVERIFY(image.open(QIODevice::WriteOnly));
    QVERIFY(image.resize(3 * MiB));
    image.close();
    TDeviceDialog dialog(nullptr);
    dialog.ListDevices(FakeDevices());
    dialog.show();
    // Fichier image ...: a file dialog, as the user picks the image in it.
    WhenModalShown([&](QDialog* shown) {
        auto* files = qobject_cast<QFileDialog*>(shown);
        QVERIFY(files != nullptr);
        files->selectFile(standIn.Device);
        shown->accept();  // as the user does: Ouvrir, Enregistrer
    });
    QTest::mouseClick(dialog.ImageButton, Qt::LeftButton);
    QCOMPARE(dialog.SelectedPath(), standIn.Device);
    QCOMPARE(dialog.SelectedDescription(), QStringLiteral("Fichier image — 3.00 Mo"));
    QVERIFY(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

void SurfaceScanWindowTest::mapFollowsTheScan_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void SurfaceScanWindowTest::mapFollowsTheScan() {
    QFETCH(bool, dark);
    StandIn standIn;
    standIn.Play(DamagedScan(standIn));
    TSurfaceScanWindow window(standIn.Device, QStringLiteral("Image — 1000 Mo"), standIn.Program, nullptr);
    if (dark) window.setPalette(DarkPalette());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Running());
    // A screen reader meets a window named after the device, and the map's name.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(reader->role(), QAccessible::Window);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Surface de ") + standIn.Device);
    QCOMPARE(QAccessible::queryAccessibleInterface(window.Map)->text(QAccessible::Name),
             QStringLiteral("Carte de la surface"));

    // Live: the first 400 Mio are shown while the child still reads.
    QTRY_VERIFY(window.Cells().Count() == 1000 && window.Cells().State(399) == TRegionState::Normal);
    QVERIFY(window.Running());
    CheckCells(window, {{0, TRegionState::Normal},
                        {299, TRegionState::Normal},
                        {300, TRegionState::Slow},
                        {309, TRegionState::Slow},
                        {310, TRegionState::VerySlow},
                        {311, TRegionState::VerySlow},
                        {312, TRegionState::Unreadable},  // 8 sectors in a cell otherwise read well
                        {313, TRegionState::Normal},
                        {400, TRegionState::NotYetRead},
                        {999, TRegionState::NotYetRead}});
    // Each state stands apart from the ground and from the others, light or dark.
    const QPalette& colours = window.Map->palette();
    QSet<QRgb> seen{colours.color(QPalette::Base).rgb()};
    for (int state = 0; state < RegionStateCount; ++state)
        seen.insert(SurfaceStateColour(static_cast<TRegionState>(state), colours).rgb());
    QCOMPARE(seen.size(), RegionStateCount + 1);
    QVERIFY(window.TimesLabel->text().startsWith(QStringLiteral("Écoulé : 10 s — Reste : ")));
    QCOMPARE(window.SummaryLabel->text(), QStringLiteral("Lecture : 400.00 Mo sur 0.98 Go"));
    QVERIFY(window.StopButton->isEnabled());
    QVERIFY(!window.ReportButton->isEnabled());

    standIn.LetGoOn();
    QTRY_VERIFY(!window.Running());
    CheckCells(window, {{312, TRegionState::Unreadable}, {400, TRegionState::Normal}, {999, TRegionState::Normal}});
    QCOMPARE(window.ErrorList->count(), 1);
    QCOMPARE(window.ErrorList->item(0)->text(), BadLine);
    QCOMPARE(window.SummaryLabel->text(), FailedText);
    QCOMPARE(window.TimesLabel->text(), QStringLiteral("Durée : 42 s"));
    QVERIFY(window.Map->accessibleDescription().contains(QStringLiteral("1 illisibles")));
    QVERIFY(!window.StopButton->isEnabled());
    QVERIFY(window.ReportButton->isEnabled());
    // The speed graph got the reads: 1000 Mio in 16 s.
    QCOMPARE(window.Record().speeds.read.Bytes(), DeviceSize);
    QCOMPARE(window.Record().speeds.read.Nanoseconds(), qint64{16'000'000'000});
    QVERIFY(ProcessGone(standIn.Pid()));
    // The child was the program given, asked for the scan of the device in JSON.
    QVERIFY(standIn.NoteLines().contains(QStringLiteral("args --surface ") + standIn.Device + QStringLiteral(" --json")));
}

void SurfaceScanWindowTest::reportOfAScan() {
    StandIn standIn;
    standIn.Play(DamagedScan(standIn));
    standIn.LetGoOn();
    TSurfaceScanWindow window(standIn.Device, QStringLiteral("Image — 1000 Mo"), standIn.Program, nullptr);
    window.show();
    window.Start();
    QTRY_VERIFY(!window.Running());
    // Ctrl+S: the save dialog, then the file.
    const QString path = standIn.Folder.filePath(QStringLiteral("rapport.txt"));
    WhenModalShown([&](QDialog* shown) {
        auto* files = qobject_cast<QFileDialog*>(shown);
        QVERIFY(files != nullptr);
        QVERIFY(files->selectedFiles().value(0).contains(QStringLiteral("rapport-surface-")));
        files->selectFile(path);
        shown->accept();  // as the user does: Ouvrir, Enregistrer
    });
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QFile file(path);
    QTRY_VERIFY(file.exists());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& expected :
         {QStringLiteral("Rapport de Test de disque dur"), QStringLiteral("Commande : Tester la surface d'un périphérique"),
          QStringLiteral("Périphérique : ") + standIn.Device + QStringLiteral(" — Image — 1000 Mo"),
          QStringLiteral("Surface : échec"), QStringLiteral("  Octets lus : 1000.00 Mo (1048571904 octets)"),
          QStringLiteral("  Octets illisibles : 4.00 Ko (4096 octets)"), QStringLiteral("  Durée : 42 s"),
          QStringLiteral("  Erreurs : 1"), QStringLiteral("    ") + BadLine, QStringLiteral("  ") + FailedText})
        QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + lines.join(QLatin1Char('\n'))));
}

void SurfaceScanWindowTest::stopEndsTheChild_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("deaf");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Échap") << QStringLiteral("escape") << false << StoppedText;
    QTest::newRow("the stop button") << QStringLiteral("button") << false << StoppedText;
    // A child pkexec made root cannot be signalled by the user: its relay ends,
    // its next write fails and it stops as the command line does when its reader goes.
    QTest::newRow("a root child, deaf to the request") << QStringLiteral("escape") << true
                                                       << QStringLiteral("Le balayage s'est terminé sans résumé (code de sortie 141).");
    QTest::newRow("closing the window") << QStringLiteral("close") << false << QString();
    QTest::newRow("closing the window of a root child") << QStringLiteral("close") << true << QString();
}

void SurfaceScanWindowTest::stopEndsTheChild() {
    QFETCH(QString, how);
    QFETCH(bool, deaf);
    QFETCH(QString, shown);
    StandIn standIn;
    standIn.Play(EndlessScan(standIn, deaf));
    const QByteArray path = qgetenv("PATH");
    if (deaf) {
        // Through pkexec, as a device the user may not read is.
        if (UnusableDevice().isEmpty()) QSKIP("no device the user may not read: the test starts as root to have one");
        qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
    }
    TSurfaceScanWindow window(deaf ? UnusableDevice() : standIn.Device, QString(), standIn.Program, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    qputenv("PATH", path);
    QCOMPARE(window.Runner()->Elevated(), deaf);
    QTRY_COMPARE(window.SummaryLabel->text(), QStringLiteral("Lecture : 100.00 Mo sur 0.98 Go"));
    const pid_t pid = standIn.Pid();
    QVERIFY(pid > 0 && !ProcessGone(pid));
    if (how == QLatin1String("close")) {
        window.close();  // returns once the child is gone
        QVERIFY(ProcessGone(pid));
        QVERIFY(!window.Running());
        return;
    }
    if (how == QLatin1String("escape"))
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        QTest::mouseClick(window.StopButton, Qt::LeftButton);
    QCOMPARE(window.SummaryLabel->text(), QStringLiteral("Arrêt en cours ..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 3 * TDeviceRunner::StopStepMs);
    QVERIFY(ProcessGone(pid));
    QCOMPARE(window.SummaryLabel->text(), shown);
    QVERIFY(!window.StopButton->isEnabled());
}

// The program asked to end while a scan runs (its main window closed, or a
// signal): the scan's child is stopped and gone, its window with it, and the
// main window closes; one deaf to the stop is killed past the patience.
void SurfaceScanWindowTest::endOfTheProgramEndsTheScan_data() {
    QTest::addColumn<bool>("signal");
    QTest::addColumn<bool>("deaf");
    QTest::newRow("main window closed") << false << false;
    QTest::newRow("signal") << true << false;
    QTest::newRow("child deaf to the stop") << false << true;
}

void SurfaceScanWindowTest::endOfTheProgramEndsTheScan() {
    QFETCH(bool, signal);
    QFETCH(bool, deaf);
    StandIn standIn;
    standIn.Play(EndlessScan(standIn, deaf));
    MainWindowFixture main;
    main.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.Form));
    // As the scan's command opens it: a window of the main window's.
    auto* window = new TSurfaceScanWindow(standIn.Device, QString(), standIn.Program, &main.Form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TSurfaceScanWindow> alive(window);
    window->show();
    window->Start();
    QTRY_COMPARE(window->SummaryLabel->text(), QStringLiteral("Lecture : 100.00 Mo sur 0.98 Go"));
    const pid_t pid = standIn.Pid();
    QVERIFY(pid > 0 && !ProcessGone(pid));
    if (signal)
        main.Form.RequestStop();  // as the stop-signal watcher does
    else
        main.Form.close();
    QTRY_VERIFY_WITH_TIMEOUT(!main.Form.isVisible(), 3 * TDeviceRunner::StopStepMs);
    QVERIFY(ProcessGone(pid));
    QTRY_VERIFY(!alive);
}

void SurfaceScanWindowTest::withoutTheRights_data() {
    QTest::addColumn<bool>("pkexecOnPath");
    QTest::addColumn<QByteArray>("pkexecExit");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("why");
    QTest::newRow("no pkexec") << false << QByteArray() << false << QStringLiteral("(pkexec est introuvable)");
    QTest::newRow("pkexec dismissed") << true << QByteArray("126") << false
                                      << QStringLiteral("(pkexec a refusé ou l'authentification a été annulée)");
    QTest::newRow("pkexec not authorised") << true << QByteArray("127") << false
                                           << QStringLiteral("(pkexec a refusé ou l'authentification a été annulée)");
    // An image file's rights are its owner's to give: it never goes through pkexec.
    QTest::newRow("an image file: never through pkexec")
        << true << QByteArray() << true << QStringLiteral("(un fichier image n'est jamais ouvert avec les droits d'administrateur");
}

void SurfaceScanWindowTest::withoutTheRights() {
    QFETCH(bool, pkexecOnPath);
    QFETCH(QByteArray, pkexecExit);
    QFETCH(bool, image);
    QFETCH(QString, why);
    StandIn standIn;
    standIn.Play({Started(standIn.Device), Summary("passed", DeviceSize, 0, QStringLiteral("Surface : réussi"))});
    QVERIFY(QFile::setPermissions(standIn.Device, QFileDevice::Permissions()));  // the user may not read it
    if (!image && UnusableDevice().isEmpty()) QSKIP("no device the user may not read: the test starts as root to have one");
    const QString device = image ? standIn.Device : UnusableDevice();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", pkexecOnPath ? StandInFolder.toLocal8Bit() + ":" + path : QByteArray("/nonexistent"));
    qputenv("DISKTEST_PKEXEC_EXIT", pkexecExit);
    TSurfaceScanWindow window(device, QString(), standIn.Program, nullptr);
    window.show();
    QString message;
    connect(&window, &TSurfaceScanWindow::MessageShown, this, [&](const QString& shown) { message = shown; });
    window.Start();
    QTRY_VERIFY(!message.isEmpty());
    qputenv("PATH", path);
    qunsetenv("DISKTEST_PKEXEC_EXIT");
    QVERIFY2(message.contains(why), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("sudo disktest --surface ") + device), qPrintable(message));
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("SurfaceMessage"));
    QVERIFY(box != nullptr && box->isVisible());
    QCOMPARE(box->text(), message);
    QCOMPARE(window.SummaryLabel->text(), message);
    QTRY_VERIFY(!window.Running());
    // pkexec was asked, with the helper, its operation and the device alone, and nothing was scanned.
    const QStringList notes = standIn.NoteLines();
    QCOMPARE(notes, pkexecOnPath && !image ? QStringList{QStringLiteral("pkexec %1 --surface %2").arg(Helper, device)}
                                           : QStringList{});
    QCOMPARE(window.Cells().Count(), 0);
    box->close();
}

void SurfaceScanWindowTest::pkexecRunsTheScan() {
    if (UnusableDevice().isEmpty()) QSKIP("no device the user may not read: the test starts as root to have one");
    StandIn standIn;
    standIn.Play(DamagedScan(standIn));
    standIn.LetGoOn();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
    TSurfaceScanWindow window(UnusableDevice(), QString(), standIn.Program, nullptr);
    window.show();
    window.Start();
    qputenv("PATH", path);
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY(!window.Running());
    QCOMPARE(window.SummaryLabel->text(), FailedText);
    CheckCells(window, {{312, TRegionState::Unreadable}, {313, TRegionState::Normal}});
    const QStringList notes = standIn.NoteLines();
    QCOMPARE(notes.value(0), QStringLiteral("pkexec %1 --surface %2").arg(Helper, UnusableDevice()));
    QCOMPARE(notes.value(2), QStringLiteral("args --surface %1").arg(UnusableDevice()));
}

void SurfaceScanWindowTest::refusalIsShown() {
    const QString refusal = QStringLiteral("Impossible d'ouvrir le périphérique \"/dev/standin\". Permission non accordée");
    StandIn standIn;
    standIn.Play({QStringLiteral("stderr ") + refusal, QStringLiteral("exit 2")});
    TSurfaceScanWindow window(standIn.Device, QString(), standIn.Program, nullptr);
    QString message;
    connect(&window, &TSurfaceScanWindow::MessageShown, this, [&](const QString& shown) { message = shown; });
    window.show();
    window.Start();
    QTRY_VERIFY(!window.Running());
    QCOMPARE(message, refusal);
    QCOMPARE(window.SummaryLabel->text(), refusal);
    QVERIFY(!window.ReportButton->isEnabled());  // nothing was scanned
}

// The window with the real command line as its child, end to end: an image
// file of random bytes, readable by the user, read whole.
void SurfaceScanWindowTest::theProgramItselfScansAnImageFile() {
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("stick.img"));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        for (int mib = 0; mib < 24; ++mib) {
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + mib * 7) & 0xFF);
            file.write(bytes);
        }
    }
    TSurfaceScanWindow window(image, QStringLiteral("Image — 24.00 Mo"), QStringLiteral(DISKTEST_PROGRAM), nullptr);
    window.show();
    window.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);
    QVERIFY(window.Cells().Count() > 0);
    // Every cell read; how fast depends on how busy the machine is.
    for (int cell = 0; cell < window.Cells().Count(); ++cell) {
        const TRegionState state = window.Cells().State(cell);
        QVERIFY2(state == TRegionState::Normal || state == TRegionState::Slow || state == TRegionState::VerySlow,
                 qPrintable(QString::number(cell)));
    }
    QCOMPARE(window.ErrorList->count(), 0);
    QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Test de surface : réussi — 24.00 Mo lus")),
             qPrintable(window.SummaryLabel->text()));
}

QTEST_MAIN(SurfaceScanWindowTest)
#include "SurfaceScanWindowTest.moc"
