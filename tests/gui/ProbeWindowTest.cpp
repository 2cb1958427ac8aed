// The capacity probe's window side on the real window (offscreen), with the
// real program as its child: the command, the probe of an image file, a stop
// that lets the child put the content back (as the user, and through a
// stand-in pkexec whose relay the stop closes), and the restore offered at
// start for a journal an interrupted probe left. Run as an ordinary user
// (ctest does it), as the window always runs.
#include <QAccessible>
#include <QActionGroup>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "capacityprobe/CapacityProbeTool.h"
#include "capacityprobe/ProbeEvent.h"
#include "capacityprobe/ProbeMap.h"
#include "capacityprobe/ProbeWindow.h"
#include "engine/probe/ProbeJournal.h"
#include "engine/SectorStamp.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "devicetools/DeviceRunner.h"

namespace {

constexpr qint64 MiB = 1048576;
const QString Program = QStringLiteral(DISKTEST_PROGRAM);
const QString StandInFolder = QStringLiteral(DISKTEST_STANDIN_FOLDER);

// A device node of the test's own that the user owns but may not use (AsUserWithDevice.sh gives one
// when the tests start as root): what the window sends through pkexec. Empty otherwise.
QString UnusableDevice() { return qEnvironmentVariable("DISKTEST_TEST_DEVICE"); }
const QString Helper = QFileInfo(Program).absolutePath() + QStringLiteral("/disktest-helper");

// The rights the user has on the device of the test's own: none, as the window meets it, or
// those a root child has, given for a moment (the user owns the node).
bool GrantDevice(const QString& device, bool granted) {
    return QFile::setPermissions(device, granted ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 : QFileDevice::Permissions());
}

// An image of bytes that tell every place apart (or the device of the test's own, written so),
// and an empty journal folder the child is told of.
struct ProbeFixture {
    QTemporaryDir Folder;
    QString Image = Folder.filePath(QStringLiteral("carte.img"));
    QString Journals = Folder.filePath(QStringLiteral("journaux"));
    QString Notes = Folder.filePath(QStringLiteral("notes"));
    bool OnDevice = false;

    explicit ProbeFixture(qint64 size, const QString& device = QString()) : OnDevice(!device.isEmpty()) {
        if (OnDevice) {
            Image = device;
            GrantDevice(Image, true);
        }
        QFile file(Image);
        file.open(QIODevice::WriteOnly);
        QByteArray bytes(MiB, Qt::Uninitialized);
        for (qint64 mib = 0; mib < size / MiB; ++mib) {
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + mib * 7 + i / 4093) & 0xFF);
            file.write(bytes);
        }
        file.close();
        if (OnDevice) GrantDevice(Image, false);
        QDir().mkpath(Journals);
        qputenv("DISKTEST_JOURNAL_DIR", Journals.toLocal8Bit());
        qputenv("DISKTEST_STANDIN_NOTES", Notes.toLocal8Bit());
    }
    ~ProbeFixture() {
        qunsetenv("DISKTEST_JOURNAL_DIR");
        qunsetenv("DISKTEST_PKEXEC_GRANT");
        if (OnDevice) GrantDevice(Image, false);
    }
    QByteArray Hash() const {
        if (OnDevice) GrantDevice(Image, true);
        QFile file(Image);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const bool read = file.open(QIODevice::ReadOnly) && hash.addData(&file);
        if (OnDevice) GrantDevice(Image, false);
        return read ? hash.result() : QByteArray();
    }
    QStringList JournalsLeft() const { return QDir(Journals).entryList(QDir::Files | QDir::Hidden); }
    // How the stand-in pkexec was called, if it was.
    QString NotesText() const {
        QFile notes(Notes);
        return notes.open(QIODevice::ReadOnly) ? QString::fromUtf8(notes.readAll()).trimmed() : QString();
    }
};

bool ProcessGone(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

int CellsIn(const TProbeWindow& window, TProbeCellState state) {
    return window.Cells().Tally()[static_cast<std::size_t>(state)];
}

// The colour painted at the middle of a cell, as a user sees it.
QColor PaintedCell(TProbeWindow& window, int cell) {
    const QImage image = window.Map->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint centre = window.Map->CellRect(cell).center();
    return image.pixelColor(QPoint(qRound(centre.x() * ratio), qRound(centre.y() * ratio)));
}

std::vector<platform::TDeviceInfo> OneStick() {
    platform::TDeviceInfo stick;
    stick.path = "/dev/sdb";
    stick.vendor = "Generic";
    stick.model = "Flash";
    stick.size = 16 * 1000 * MiB;
    stick.removable = true;
    stick.transport = "usb";
    return {stick};
}

}  // namespace

class ProbeWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandInMenuAndToolBar();
    void probeOfAnImage();
    void stopLetsTheChildRestore_data();
    void stopLetsTheChildRestore();
    void overdueStopSaysTheJournalRemains();
    void endOfTheProgramWaitsForTheProbe_data();
    void endOfTheProgramWaitsForTheProbe();
    void stepAndSummarySayTheSame_data();
    void stepAndSummarySayTheSame();
    void restoreOfferedAtStart_data();
    void restoreOfferedAtStart();
    void unnamedJournalGetsTheCommand();
};

void ProbeWindowTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // As root every file is writable and pkexec is never needed: the window never runs so.
    QVERIFY2(::geteuid() != 0, "run this test as an ordinary user (ctest runs it as nobody)");
}

void ProbeWindowTest::commandInMenuAndToolBar() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    const QList<QAction*> items = form.ActionMainMenuBar->actions()[0]->menu()->actions();
    QCOMPARE(items.indexOf(fixture.Tools.Probe.Action), items.indexOf(fixture.Tools.Surface.Action) + 1);
    QCOMPARE(fixture.Tools.Probe.Action->text(), QStringLiteral("Sonder la &capacité réelle d'un périphérique ..."));
    const QList<QAction*> tools = form.ActionToolBar->actions();
    QCOMPARE(tools.indexOf(fixture.Tools.Probe.Action), tools.indexOf(fixture.Tools.Surface.Action) + 1);
    QVERIFY(!form.ActionManager->actions().contains(fixture.Tools.Probe.Action));
    QVERIFY(fixture.Tools.Probe.Action->isEnabled());

    // Alt+F, then C: the dialog says that the probe writes, saves and puts back, and wants file systems unmounted.
    fixture.Tools.Devices.List = OneStick;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString title, prompt;
    int listed = -1;
    WhenModalShown([&](QDialog* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->findChild<QLabel*>(QStringLiteral("Prompt"))->text();
        listed = dialog->findChild<QTreeWidget*>()->topLevelItemCount();
        dialog->reject();
    });
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(form.ActionMainMenuBar->activeAction() != nullptr);
    QMenu* menu = form.ActionMainMenuBar->activeAction()->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_C);
    QTRY_COMPARE(listed, 1);
    QCOMPARE(title, QStringLiteral("Choix du périphérique à sonder"));
    for (const char* words : {"sauvegardé", "remis en place", "Démontez"})
        QVERIFY2(prompt.contains(QString::fromUtf8(words)), qPrintable(prompt));
    QVERIFY(form.findChildren<TProbeWindow*>().isEmpty());  // Annuler: no probe
}

// The real program probes an image file as the user: the planned places wait
// on the map, then all are kept; the result, its icon, the report; the image
// as it was and no journal left.
void ProbeWindowTest::probeOfAnImage() {
    ProbeFixture fixture(48 * MiB);
    const QByteArray before = fixture.Hash();
    TProbeWindow window(TProbeWindow::TMode::Probe, fixture.Image, QStringLiteral("Fichier image — 48.00 Mo"), Program,
                        nullptr);
    int waiting = -1;  // the cells of places still to read back, as the probe starts
    connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
        if (line.contains("\"round_planned\"") && waiting < 0) waiting = CellsIn(window, TProbeCellState::NotYetProbed);
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(reader->role(), QAccessible::Window);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Sonde de capacité de ") + fixture.Image);
    window.Start();
    QVERIFY(window.Running());
    QVERIFY(!window.Runner()->Elevated());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 60000);

    QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Sonde de capacité : authentique — ")),
             qPrintable(window.SummaryLabel->text()));
    QVERIFY(waiting >= 20);  // every Mio of the first and last 8 Mio, and a grid between
    const int kept = CellsIn(window, TProbeCellState::Kept);
    QCOMPARE(kept, waiting);
    QCOMPARE(CellsIn(window, TProbeCellState::NotYetProbed), 0);
    QCOMPARE(kept + CellsIn(window, TProbeCellState::NoPlace), window.Cells().Count());
    QCOMPARE(PaintedCell(window, 0).rgb(), ProbeStateColour(TProbeCellState::Kept, window.Map->palette()).rgb());
    QVERIFY(window.Map->accessibleDescription().contains(QStringLiteral("%1 gardées").arg(kept)));
    QVERIFY(!window.ResultIcon->pixmap().isNull());
    QVERIFY(window.ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi — ")));
    QCOMPARE(window.StepLabel->text(), QStringLiteral("Étape : Terminée"));
    QVERIFY2(window.TimesLabel->text().startsWith(QStringLiteral("Durée : ")), qPrintable(window.TimesLabel->text()));
    QVERIFY(window.LineList->count() >= 1);  // the restore's notice
    QVERIFY(window.ReportButton->isEnabled());
    QVERIFY(!window.StopButton->isEnabled());

    const QString report = fixture.Folder.filePath(QStringLiteral("rapport.txt"));
    QVERIFY(window.SaveReportTo(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& expected :
         {QStringLiteral("Commande : Sonder la capacité réelle d'un périphérique"),
          QStringLiteral("Périphérique : ") + fixture.Image + QStringLiteral(" — Fichier image — 48.00 Mo"),
          QStringLiteral("Sonde de capacité : réussi"), QStringLiteral("  Verdict : authentique"),
          QStringLiteral("  Capacité réelle probable : 48.00 Mo (50331648 octets)"),
          QStringLiteral("  Taille annoncée : 48.00 Mo (50331648 octets)"),
          QStringLiteral("  Dernier secteur utilisable : 98303"), QStringLiteral("  ") + window.SummaryLabel->text()})
        QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + lines.join(QLatin1Char('\n'))));

    QVERIFY(fixture.Hash() == before);
    QCOMPARE(fixture.JournalsLeft(), QStringList());
}

void ProbeWindowTest::stopLetsTheChildRestore_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("pkexec");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("exitCode");
    const QString stopped = QStringLiteral("Sonde de capacité : arrêtée");
    QTest::newRow("Échap") << QStringLiteral("escape") << false << stopped << 143;
    QTest::newRow("closing the window") << QStringLiteral("close") << false << stopped << 143;
    // A root child cannot be signalled: its relay ends, its next write fails (141), it
    // restores and ends without a summary; its journal gone says the content is back.
    QTest::newRow("Échap, a child through pkexec")
        << QStringLiteral("escape") << true
        << stopped + QStringLiteral(" — le contenu d'origine de %1 a été remis en place (son journal est effacé).") << 141;
}

void ProbeWindowTest::stopLetsTheChildRestore() {
    QFETCH(QString, how);
    QFETCH(bool, pkexec);
    QFETCH(QString, shown);
    QFETCH(int, exitCode);
    if (pkexec && UnusableDevice().isEmpty())
        QSKIP("no device the user may not use: the test starts as root to have one");
    ProbeFixture fixture(256 * MiB, pkexec ? UnusableDevice() : QString());
    const QByteArray before = fixture.Hash();
    QVERIFY(!before.isEmpty());
    const QByteArray path = qgetenv("PATH");
    if (pkexec) {
        // The user may not use the device: through pkexec, whose stand-in gives the helper root's rights to it.
        qputenv("DISKTEST_PKEXEC_GRANT", fixture.Image.toLocal8Bit());
        qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
    }
    auto* window = new TProbeWindow(TProbeWindow::TMode::Probe, fixture.Image, QString(), Program, nullptr);
    QPointer<TProbeWindow> alive(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    bool finished = false;
    QString summary;
    int ended = -2;
    connect(window->Runner(), &TDeviceRunner::Ended, this, [&](int code) { ended = code; });
    connect(window, &TProbeWindow::Finished, this, [&] { finished = true; summary = window->SummaryLabel->text(); });
    // Stopped as soon as the probe has said where its journal is: before it has written all its places.
    connect(window->Runner(), &TDeviceRunner::Line, this, [&, window](const QByteArray& line) {
        if (!line.contains("\"test_started\"")) return;
        QTimer::singleShot(0, window, [&, window] {
            if (how == QLatin1String("close")) {
                window->close();
                QVERIFY(alive);  // it stays until the child has put the content back
            } else {
                QTest::keyClick(window, Qt::Key_Escape);
                QCOMPARE(window->SummaryLabel->text(),
                         QStringLiteral("Arrêt en cours : la sonde remet le contenu d'origine en place avant de s'arrêter ..."));
            }
        });
    });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->Start();
    qputenv("PATH", path);
    QCOMPARE(window->Runner()->Elevated(), pkexec);
    const qint64 pid = window->Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    QVERIFY(ProcessGone(pid));
    QCOMPARE(summary, shown.contains(QLatin1String("%1")) ? shown.arg(fixture.Image) : shown);
    QCOMPARE(ended, exitCode);
    if (how == QLatin1String("close")) {
        QTRY_VERIFY(!alive);  // closed once the child had ended
    } else {
        QVERIFY(!window->StopButton->isEnabled());
        QVERIFY(window->ReportButton->isEnabled());
        delete window;
    }
    QVERIFY2(fixture.Hash() == before, "the image was not put back as it was");
    QCOMPARE(fixture.JournalsLeft(), QStringList());
    if (pkexec) {
        QFile notes(fixture.Notes);
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(notes.readAll()).trimmed(),
                 QStringLiteral("pkexec %1 --capacite %2").arg(Helper, fixture.Image));
    }
}

// A child that does not end within the patience after a stop (held by a
// failing device, or deaf to the request) is killed, and never silently: the
// window says that the journal remains and which command restores from it.
// The child is the scan's stand-in, playing a probe that ignores SIGTERM.
void ProbeWindowTest::overdueStopSaysTheJournalRemains() {
    ProbeFixture fixture(MiB);
    const QString journal = fixture.Journals + QStringLiteral("/carte.journal");
    QFile(journal).open(QIODevice::WriteOnly);
    QFile scenario(fixture.Folder.filePath(QStringLiteral("scenario")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(QStringLiteral(R"({"event":"test_started","test":"capacity","path":"%1","size":1048576,"logical_sector":512,"place_bytes":4096,"places":2,"journal":"%2"}
{"event":"step","test":"capacity","step":"write"}
deaf
forever {"event":"step","test":"capacity","step":"write"}
)").arg(fixture.Image, journal).toUtf8());
    scenario.close();
    qputenv("DISKTEST_STANDIN_SCENARIO", scenario.fileName().toLocal8Bit());
    TProbeWindow window(TProbeWindow::TMode::Probe, fixture.Image, QString(),
                        StandInFolder + QStringLiteral("/standin-disktest.sh"), nullptr);
    window.Runner()->SetStopPatience(300);
    window.show();
    window.Start();
    const qint64 pid = window.Runner()->ChildProcessId();
    QTRY_COMPARE(window.Journal(), journal);
    QCOMPARE(window.StepLabel->text(), QStringLiteral("Étape : Écriture des marques"));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 30000);
    QVERIFY(ProcessGone(pid));
    QStringList lines;
    for (int row = 0; row < window.LineList->count(); ++row) lines << window.LineList->item(row)->text();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("La sonde ne s'est pas arrêtée dans les 2 min : elle est interrompue.")) &&
                 lines[0].endsWith(QStringLiteral("journal %1 ; pour le restaurer : disktest --restaurer %2").arg(journal, fixture.Image)),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Le contenu d'origine de %1 n'a pas été entièrement remis en place : il reste dans le "
                                      "journal %2. Pour le restaurer : disktest --restaurer %1")
                           .arg(fixture.Image, journal));
    QVERIFY(!window.ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi")));
}

void ProbeWindowTest::stepAndSummarySayTheSame_data() {
    QTest::addColumn<QString>("scenario");  // the stand-in's; "real": the program, on a path that does not exist;
                                            // "read-only": an image the user may not write, no child at all
    QTest::addColumn<QStringList>("whileRunning");  // "step => the summary line shown as the step starts"
    QTest::addColumn<QString>("endStep");
    QTest::addColumn<QString>("endSummary");
    const QString started = QStringLiteral(
        R"({"event":"test_started","test":"capacity","path":"%1","size":1048576,"logical_sector":512,"place_bytes":4096,"places":2,"journal":"%2"})");
    const QString step = QStringLiteral(R"({"event":"step","test":"capacity","step":"%1"})");
    QTest::newRow("refused by the program: nothing began")
        << QStringLiteral("real") << QStringList() << QStringLiteral("Étape : Non commencée (refusée)")
        << QStringLiteral("Sonde de capacité : non lancée");
    QTest::newRow("the rights refused before any child")
        << QStringLiteral("read-only") << QStringList() << QStringLiteral("Étape : Non commencée (refusée)")
        << QStringLiteral("L'écriture sur %1 demande les droits d'administrateur");
    QTest::newRow("the child ended before it began")
        << QStringLiteral("exit 3") << QStringList() << QStringLiteral("Étape : Non commencée")
        << QStringLiteral("La sonde s'est terminée sans résumé (code de sortie 3).");
    QTest::newRow("each step says what is under way")
        << QStringList{started, step.arg(QLatin1String("save")), step.arg(QLatin1String("write")),
                       step.arg(QLatin1String("read")), step.arg(QLatin1String("restore")),
                       QStringLiteral(R"({"event":"summary","test":"capacity","result":"passed","verdict":"authentic","places":2,"seconds":1.0,"text":"Sonde de capacité : authentique — fini"})"),
                       QStringLiteral("exit 0")}
               .join(QLatin1Char('\n'))
        << QStringList{QStringLiteral("save => Sonde en cours ..."), QStringLiteral("write => Sonde en cours ..."),
                       QStringLiteral("restore => Remise en place du contenu d'origine ...")}
        << QStringLiteral("Étape : Terminée") << QStringLiteral("Sonde de capacité : authentique — fini");
}

// The step and the summary line never contradict each other: a probe that
// never began is not "Terminée", and the restore's step is not announced as the
// probe's start.
void ProbeWindowTest::stepAndSummarySayTheSame() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, whileRunning);
    QFETCH(QString, endStep);
    QFETCH(QString, endSummary);
    ProbeFixture fixture(MiB);
    const QString journal = fixture.Journals + QStringLiteral("/carte.journal");
    QString device = fixture.Image;
    QString program = Program;
    if (scenario == QLatin1String("real")) {
        device = fixture.Folder.filePath(QStringLiteral("absente.img"));
    } else if (scenario == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(device, QFileDevice::ReadOwner));
    } else {
        QFile file(fixture.Folder.filePath(QStringLiteral("scenario")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((scenario.contains(QLatin1String("%1")) ? scenario.arg(device, journal) : scenario).toUtf8() + "\n");
        file.close();
        qputenv("DISKTEST_STANDIN_SCENARIO", file.fileName().toLocal8Bit());
        program = StandInFolder + QStringLiteral("/standin-disktest.sh");
    }
    TProbeWindow window(TProbeWindow::TMode::Probe, device, QString(), program, nullptr);
    QStringList seen;
    connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
        const std::optional<TProbeEvent> event = ParseProbeEvent(line);
        if (event && event->kind == TProbeEventKind::Step)
            seen << event->step + QStringLiteral(" => ") + window.SummaryLabel->text();
    });
    bool finished = false;
    connect(&window, &TProbeWindow::Finished, this, [&] { finished = true; });
    window.show();
    window.Start();
    if (scenario == QLatin1String("read-only")) {
        QVERIFY(!window.Running());  // no child: nothing ends, the window tells at once
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
    }
    qunsetenv("DISKTEST_STANDIN_SCENARIO");
    for (const QString& expected : whileRunning) QVERIFY2(seen.contains(expected), qPrintable(seen.join(QLatin1Char('\n'))));
    QCOMPARE(window.StepLabel->text(), endStep);
    QVERIFY2(window.SummaryLabel->text().startsWith(endSummary.contains(QLatin1String("%1")) ? endSummary.arg(device) : endSummary),
             qPrintable(window.SummaryLabel->text()));
}

void ProbeWindowTest::restoreOfferedAtStart_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<bool>("device");
    QTest::newRow("Oui: restored") << true << false << false;
    QTest::newRow("Non: asked again next time") << false << false << false;
    // A journal of root's (a probe run through pkexec) is restored by the helper as root.
    QTest::newRow("Oui, a journal of root's: through pkexec") << true << true << true;
    // An image file never goes through pkexec: the window says which command restores it.
    QTest::newRow("Oui, a journal of root's for an image: the command told") << true << true << false;
}

// What a probe killed after its writes leaves: the journal of two ranges, made
// with the engine's own journal, and the image written over there. At start
// the main window offers to restore it.
void ProbeWindowTest::restoreOfferedAtStart() {
    QFETCH(bool, accept);
    QFETCH(bool, administrator);
    QFETCH(bool, device);
    if (device && UnusableDevice().isEmpty()) QSKIP("no device the user may not use: the test starts as root to have one");
    ProbeFixture fixture(8 * MiB, device ? UnusableDevice() : QString());
    const QByteArray before = fixture.Hash();
    if (device) GrantDevice(fixture.Image, true);  // the probe that left the journal had root's rights
    {
        const platform::TDeviceIdentity identity = platform::DescribeDevice(fixture.Image.toStdString()).identity;
        engine::TProbeJournal journal(engine::JournalPathFor(fixture.Journals.toStdString(), identity.path), identity, 99);
        platform::TBlockDevice held(fixture.Image.toStdString(), platform::TDeviceAccess::ExclusiveWrite);
        std::vector<std::uint8_t> storage(static_cast<std::size_t>(2 * MiB));
        auto* buffer = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) / 4096 * 4096);
        const std::vector<engine::TByteRange> ranges = {{0, 4096}, {3 * MiB, MiB}};
        for (const engine::TByteRange& range : ranges) {
            held.ReadAt(buffer, range.length, range.offset);
            journal.Append(range, buffer);
        }
        journal.MakeDurable();
        for (const engine::TByteRange& range : ranges) {
            engine::TSectorStamp(99).Stamp(buffer, range.length, range.offset);  // as the probe wrote there
            held.WriteAt(buffer, range.length, range.offset);
        }
        held.Flush();
    }
    if (device) GrantDevice(fixture.Image, false);
    const QByteArray overwritten = fixture.Hash();
    QVERIFY(overwritten != before);
    QCOMPARE(fixture.JournalsLeft().size(), 1);

    MainWindowFixture main;
    TTestForm& form = main.Form;
    main.Tools.Devices.ChildProgram = Program;
    form.show();
    QString question;
    WhenModalShown([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box != nullptr);
        question = box->text();
        box->button(accept ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    const QByteArray path = qgetenv("PATH");
    if (administrator) {
        // As if the journal were in root's folder: the stand-in pkexec runs the helper, with the journal folder given.
        qputenv("PATH", StandInFolder.toLocal8Bit() + ":" + path);
        qputenv("DISKTEST_PKEXEC_GRANT", fixture.Image.toLocal8Bit());
        OfferRestores(&form, FindInterruptedProbes({{fixture.Journals, true}}), Program);
    } else {
        main.Tools.Probe.OfferInterruptedRestores();  // as start-up does, once the window shows
    }
    qputenv("PATH", path);
    QCOMPARE(question, QStringLiteral("Une sonde de capacité de %1 a été interrompue : son contenu d'origine est gardé "
                                      "dans un journal. Le restaurer maintenant ?")
                           .arg(fixture.Image));
    const QList<TProbeWindow*> windows = form.findChildren<TProbeWindow*>();
    if (!accept) {
        QVERIFY(windows.isEmpty());
        QCOMPARE(fixture.JournalsLeft().size(), 1);
        QVERIFY(fixture.Hash() == overwritten);
        return;
    }
    QCOMPARE(windows.size(), 1);
    TProbeWindow* window = windows.front();
    if (administrator && !device) {
        // Its rights are its owner's: never root's, and nothing is done; the command is told.
        QTRY_VERIFY(!window->Running());
        QVERIFY(!window->Runner()->Elevated());
        QVERIFY2(window->SummaryLabel->text().contains(QStringLiteral("un fichier image n'est jamais ouvert avec les droits "
                                                                      "d'administrateur")) &&
                     window->SummaryLabel->text().endsWith(QStringLiteral("sudo disktest --restaurer ") + fixture.Image),
                 qPrintable(window->SummaryLabel->text()));
        QVERIFY(fixture.Hash() == overwritten);
        QCOMPARE(fixture.JournalsLeft().size(), 1);
        QCOMPARE(fixture.NotesText(), QString());
        window->close();
        return;
    }
    QCOMPARE(window->Runner()->Elevated(), administrator);
    QCOMPARE(window->windowTitle(), QStringLiteral("Restauration de ") + fixture.Image);
    QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 60000);
    QVERIFY2(fixture.Hash() == before, "not restored");
    QCOMPARE(fixture.JournalsLeft(), QStringList());
    QCOMPARE(window->SummaryLabel->text(), QStringLiteral("Restauration : réussie, contenu d'origine remis et vérifié"));
    QVERIFY(window->ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi — ")));
    bool toldRestored = false;
    for (int row = 0; row < window->LineList->count(); ++row)
        toldRestored = toldRestored || window->LineList->item(row)->text().contains(QStringLiteral("contenu d'origine restauré : 1.00 Mo"));
    QVERIFY(toldRestored);
    window->close();
    QCOMPARE(fixture.NotesText(), administrator ? QStringLiteral("pkexec %1 --restaurer %2").arg(Helper, fixture.Image) : QString());
}

// The program asked to end while a probe runs (its main window closed, or a
// signal): the probe's child gets its stop and puts the content back, and
// the main window waits for it, then closes with the probe's window; nothing
// is left running. A child deaf to the stop is killed past the patience.
void ProbeWindowTest::endOfTheProgramWaitsForTheProbe_data() {
    QTest::addColumn<bool>("signal");
    QTest::addColumn<bool>("deaf");
    QTest::newRow("main window closed") << false << false;
    QTest::newRow("signal") << true << false;
    QTest::newRow("child deaf to the stop") << false << true;
}

void ProbeWindowTest::endOfTheProgramWaitsForTheProbe() {
    QFETCH(bool, signal);
    QFETCH(bool, deaf);
    ProbeFixture fixture(256 * MiB);
    const QByteArray before = fixture.Hash();
    QString program = Program;
    if (deaf) {
        QFile scenario(fixture.Folder.filePath(QStringLiteral("scenario")));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write(QStringLiteral(R"({"event":"test_started","test":"capacity","path":"%1","size":1048576,"logical_sector":512,"place_bytes":4096,"places":2,"journal":"%2"}
deaf
forever {"event":"step","test":"capacity","step":"write"}
)").arg(fixture.Image, fixture.Journals + QStringLiteral("/carte.journal")).toUtf8());
        scenario.close();
        qputenv("DISKTEST_STANDIN_SCENARIO", scenario.fileName().toLocal8Bit());
        program = StandInFolder + QStringLiteral("/standin-disktest.sh");
    }
    MainWindowFixture main;
    main.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main.Form));
    // As the probe's command opens it: a window of the main window's.
    auto* window = new TProbeWindow(TProbeWindow::TMode::Probe, fixture.Image, QString(), program, &main.Form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (deaf) window->Runner()->SetStopPatience(300);
    QPointer<TProbeWindow> alive(window);
    bool asked = false;
    bool closedAtOnce = true;
    connect(window->Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
        if (asked || !line.contains("\"test_started\"")) return;
        asked = true;
        QTimer::singleShot(0, &main.Form, [&] {
            if (signal)
                main.Form.RequestStop();  // as the stop-signal watcher does
            else
                closedAtOnce = main.Form.close();
        });
    });
    window->show();
    window->Start();
    const qint64 pid = window->Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(asked && (signal || !closedAtOnce), 60000);
    // Both windows stay while the child puts the content back.
    QVERIFY(main.Form.isVisible());
    QVERIFY(alive && alive->isVisible());
    QVERIFY(window->Runner()->Stopping());
    QTRY_VERIFY_WITH_TIMEOUT(!main.Form.isVisible(), 60000);
    QVERIFY(ProcessGone(pid));
    QTRY_VERIFY(!alive);
    if (deaf) {
        qunsetenv("DISKTEST_STANDIN_SCENARIO");
        return;
    }
    QVERIFY2(fixture.Hash() == before, "the image was not put back as it was");
    QCOMPARE(fixture.JournalsLeft(), QStringList());
}

// A long path's journal is named with a hash: the window cannot tell its
// device, and only says which command restores it.
void ProbeWindowTest::unnamedJournalGetsTheCommand() {
    ProbeFixture fixture(MiB);
    const QString journal = QString::fromStdString(
        engine::JournalPathFor(fixture.Journals.toStdString(), "/media/u/" + std::string(200, 'x') + "/carte.img"));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    MainWindowFixture main;
    main.Form.show();
    QString told;
    WhenModalShown([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box != nullptr);
        told = box->text();
        box->accept();
    });
    main.Tools.Probe.OfferInterruptedRestores();
    QVERIFY2(told.contains(journal) && told.endsWith(QStringLiteral("disktest --restaurer PÉRIPHÉRIQUE")), qPrintable(told));
    QVERIFY(main.Form.findChildren<TProbeWindow*>().isEmpty());
    QVERIFY(QFile::exists(journal));
}

QTEST_MAIN(ProbeWindowTest)
#include "ProbeWindowTest.moc"
