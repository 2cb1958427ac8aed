// The controls of a run: the file menu and its access letters, the stop in
// every phase of every test, the time panel, the rate interval, the report of
// a run and its saving, and the copy of error lines.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "GuiTestSupport.h"
#include "engine/SummaryLine.h"
#include "shell/ProgressBar.h"
#include "shell/ReportText.h"
#include "shell/StatusBar.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"
#include "utils/DurationText.h"
#include "utils/TimeLeft.h"

namespace fs = std::filesystem;

namespace {

// Calls `check` at every pass of the event loop, that is once per block of a running test.
class TEveryPass {
public:
    explicit TEveryPass(std::function<void()> check) {
        // Every event of the test gets its pass, as when the test ran on the window's thread.
        if (TestForm != nullptr) TestForm->SetEngineLockstep(true);
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, check);
        FTimer.start();
    }

private:
    QTimer FTimer;
};

// Runs `command` as a user does: `path` is chosen in its dialog, then OK.
void RunCommand(QAction* command, const std::string& path) {
    WhenModalShown([path](QDialog* dialog) {
        if (dialog == DossierForm)
            DossierForm->SelectPath(path);
        else
            DisqueForm->ShellComboBox->setCurrentIndex(
                DisqueForm->ShellComboBox->findData(QString::fromStdString(path)));
        dialog->accept();
    });
    command->trigger();
}

// The text of the next message box, which is then closed.
void WhenMessageShown(QString& text) {
    WhenModalShown([&text](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) text = box->text();
        dialog->accept();
    });
}

QString NotYetRun() { return QStringLiteral("Le test n'a pas encore été effectué"); }
QString Stopped() { return QStringLiteral("Test arrêté"); }

QStringList Lines(const std::string& text) { return QString::fromStdString(text).split(QLatin1Char('\n')); }

// The access letter of a menu item: the character after its "&".
QChar AccessLetter(const QString& caption) {
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    return amp >= 0 && amp + 1 < caption.size() ? caption[amp + 1].toLower() : QChar();
}

#define MOUNT_OR_SKIP(mount, ...)                                                                    \
    testsupport::TmpfsMount mount(__VA_ARGS__);                                                      \
    if (!mount.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount.Why())))

}  // namespace

class RunControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileMenuAndAccessLetters();
    void stopInEveryPhase_data();
    void stopInEveryPhase();
    void timeLeftOfAFillAtAKnownRate();
    void timeLeftOfAnAnalysis();
    void figuresComeFromTheEngineNotFromTheirDelivery_data();
    void figuresComeFromTheEngineNotFromTheirDelivery();
    void rateIntervalBeginsWithTheTest_data();
    void rateIntervalBeginsWithTheTest();
    void reportOfARun();
    void reportThatCannotBeSaved_data();
    void reportThatCannotBeSaved();
    void errorLinesAreCopied();
};

void RunControlsTest::initTestCase() {
    // A test closes the window; the application must go on for the next one.
    QApplication::setQuitOnLastWindowClosed(false);
}

void RunControlsTest::fileMenuAndAccessLetters() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    const QList<QAction*> menus = form.ActionMainMenuBar->actions();
    QCOMPARE(menus[0]->text(), QStringLiteral("&Fichier"));
    const QList<QAction*> items = menus[0]->menu()->actions();
    QCOMPARE(items.size(), 13);
    QCOMPARE(items.mid(0, 8), (QList<QAction*>{form.Action1, form.Action2, form.Action3, fixture.Tools.Surface.Action,
                                               fixture.Tools.Probe.Action, fixture.Tools.Health.Action,
                                               fixture.Tools.Performance.Action, form.ActionVerify}));
    QVERIFY(items[8]->isSeparator());
    QCOMPARE(items.mid(9, 2), (QList<QAction*>{form.ActionStop, form.ActionReport}));
    QVERIFY(items[11]->isSeparator());
    QCOMPARE(items[12], form.ActionQuit);
    QCOMPARE(form.ActionVerify->text(), QStringLiteral("&Vérifier les données relues"));
    QCOMPARE(form.ActionStop->text(), QStringLiteral("A&rrêter le test"));
    QCOMPARE(form.ActionReport->text(), QStringLiteral("Enregistrer le ra&pport ..."));
    QCOMPARE(form.ActionQuit->text(), QStringLiteral("&Quitter"));
    QCOMPARE(form.ActionStop->shortcut(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(form.ActionReport->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(form.ActionQuit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    // No test has run: nothing to stop or to report; the option is off.
    QVERIFY(form.ActionVerify->isCheckable());
    QVERIFY(!form.ActionVerify->isChecked());
    QVERIFY(form.ActionVerify->isEnabled());
    QVERIFY(!form.ActionStop->isEnabled());
    QVERIFY(!form.ActionReport->isEnabled());
    QVERIFY(form.ActionQuit->isEnabled());
    // The stop stands on the tool bar beside the disk test.
    QCOMPARE(form.ActionToolBar->actions(),
             (QList<QAction*>{form.Action3, form.ActionStop, fixture.Tools.Surface.Action, fixture.Tools.Probe.Action,
                              fixture.Tools.Health.Action}));
    auto* button = qobject_cast<QToolButton*>(form.ActionToolBar->widgetForAction(form.ActionStop));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("A&rrêter le test"));

    // Alt and a letter starts exactly one item: no two items of a menu share a letter.
    QList<QList<QAction*>> levels{menus};
    for (QAction* menu : menus) levels << menu->menu()->actions();
    for (const QList<QAction*>& level : levels) {
        QString letters;
        for (QAction* item : level) {
            if (item->isSeparator()) continue;
            const QChar letter = AccessLetter(item->text());
            QVERIFY2(!letter.isNull(), qPrintable(item->text()));
            QVERIFY2(!letters.contains(letter), qPrintable(item->text()));
            letters += letter;
        }
    }
}

void RunControlsTest::stopInEveryPhase_data() {
    QTest::addColumn<QString>("command");  // analyse, freespace, disk
    QTest::addColumn<QString>("phase");    // analysis, fill, readback: where the stop is asked
    QTest::addColumn<QString>("how");      // action, escape, quit
    QTest::newRow("fill") << "freespace" << "fill" << "action";
    QTest::newRow("read-back") << "freespace" << "readback" << "action";
    QTest::newRow("analysis") << "analyse" << "analysis" << "action";
    QTest::newRow("disk test, during its analysis") << "disk" << "analysis" << "action";
    QTest::newRow("disk test, during its fill") << "disk" << "fill" << "action";
    QTest::newRow("disk test, during its read-back, by Escape") << "disk" << "readback" << "escape";
    QTest::newRow("fill, quit") << "freespace" << "fill" << "quit";
}

void RunControlsTest::stopInEveryPhase() {
    QFETCH(QString, command);
    QFETCH(QString, phase);
    QFETCH(QString, how);
    MOUNT_OR_SKIP(mount, 24 * Block);
    // Two files of four blocks for the analysis; sixteen blocks free for the fill.
    for (const char* name : {"a", "b"}) std::ofstream(mount.Path() + "/" + name) << std::string(4 * Block, 'x');
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    bool asked = false;
    TEveryPass watch([&] {
        const bool inPhase = phase == "analysis" ? form.ProgressBarFile->Position() > 0 && form.TotalRead() == 0
                             : phase == "fill"   ? form.ProgressBarCreateTemp->Position() > 0 &&
                                                     form.ProgressBarVerifTemp->Position() == 0
                                                 : form.ProgressBarVerifTemp->Position() > 0;
        if (asked || !inPhase || !form.TestRunning()) return;
        asked = true;
        QVERIFY(form.ActionStop->isEnabled());
        if (how == "escape") {
            QApplication::setActiveWindow(&form);
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            (how == "quit" ? form.ActionQuit : form.ActionStop)->trigger();
        }
    });
    QAction* action = command == "analyse" ? form.Action1 : command == "freespace" ? form.Action2 : form.Action3;
    RunCommand(action, mount.Path());

    QVERIFY(asked);
    QVERIFY(!form.TestRunning());
    QCOMPARE(FilesIn(mount.Path()), (QStringList{"a", "b"}));  // no temporary file
    const bool analysisStopped = phase == "analysis";
    QLabel* stoppedImage = analysisStopped ? form.ImageTest1 : form.ImageTest2;
    QVERIFY(stoppedImage->pixmap().isNull());
    QCOMPARE((analysisStopped ? form.LabelStatusFichier : form.LabelStatusFree2)->text(), Stopped());
    QCOMPARE(form.RunLog().Record().tests.back().outcome, engine::TOutcome::Stopped);
    if (command == "disk" && analysisStopped) {
        // The disk test stops both parts: the free-space test never began.
        QCOMPARE(form.RunLog().Record().tests.size(), std::size_t{1});
        QCOMPARE(form.LabelStatusFree->text(), NotYetRun());
    }
    if (command == "disk" && !analysisStopped) QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QVERIFY(form.StatusBar->PanelText(0).startsWith(QStringLiteral("Durée : ")));
    if (how == "quit") {
        QVERIFY(!form.isVisible());  // as closing the window: closed once the test has cleaned up
        return;
    }

    // The program goes on: the commands are back, and the next test runs to its end.
    QVERIFY(form.isVisible());
    for (QAction* each : {form.Action1, form.Action2, form.Action3, form.ActionReport}) QVERIFY(each->isEnabled());
    QVERIFY(!form.ActionStop->isEnabled());
    QVERIFY(!form.StopRequested());
    RunCommand(form.Action2, mount.Path());
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
    QCOMPARE(form.LabelStatusFree2->text(), QStringLiteral("Teste du fichier temporaire ..."));
    QCOMPARE(FilesIn(mount.Path()), (QStringList{"a", "b"}));
}

void RunControlsTest::timeLeftOfAFillAtAKnownRate() {
    MOUNT_OR_SKIP(mount, 64 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    // A slow drive: one block every 10 s (one free-space query before each block).
    QString afterTwentyBlocks;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        if (fixture.Services.Answers.size() == 21) afterTwentyBlocks = form.StatusBar->PanelText(0);
        fixture.Services.Tick += 10000;
        return real;
    };

    form.TestFreeSpace(mount.Path());

    // 20 of 64 blocks in 3 min 30 s since the start: 44 left at 10 s each, 7 min 20 s.
    QCOMPARE(afterTwentyBlocks, QStringLiteral("Écoulé : 3 min 30 s — Reste : environ 7 min"));
    // 66 queries: the start, one per block, the one that ends the fill.
    QCOMPARE(form.StatusBar->PanelText(0), QStringLiteral("Durée : 11 min 00 s"));
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
}

// The analysis counts files: "au moins" while the worker still counts, nothing
// while the count lags behind the files tried, an estimate once it is final.
void RunControlsTest::timeLeftOfAnAnalysis() {
    TRunLog log;
    log.BeginRun(TRunCommand::FileAnalysis, 1000, "", "");
    log.TestStarted(engine::TTestId::FileAnalysis, "/", {}, 500, 1000);
    const std::string path = "/f";
    const struct {
        std::int32_t tried, counted;
        bool finished;
        std::uint32_t tick;
        const char* text;
    } steps[] = {
        {10, 40, false, 11000, "Écoulé : 10 s — Reste : au moins 30 s"},
        {30, 25, false, 31000, "Écoulé : 30 s"},
        {40, 100, true, 41000, "Écoulé : 40 s — Reste : environ 1 min"},
        {100, 100, true, 121000, "Écoulé : 2 min 00 s — Reste : environ 5 s"},
    };
    for (const auto& step : steps) {
        log.FileDone({path, true, 500 + step.tried * 10, step.tried, step.counted, step.finished}, step.tick);
        QCOMPARE(QString::fromStdString(log.TimeText(step.tick)), QString::fromUtf8(step.text));
    }
    log.TestEnded(engine::TTestId::FileAnalysis, engine::TOutcome::Passed, 122000);
    log.EndRun(122000);
    QCOMPARE(QString::fromStdString(log.TimeText(200000)), QStringLiteral("Durée : 2 min 01 s"));
    const TTestRecord& test = log.Record().tests.at(0);
    QCOMPARE(test.filesTried, 100);
    QCOMPARE(test.bytesRead, std::int64_t{1000});  // from the bytes counted before the test
    QCOMPARE(test.durationMs, std::int64_t{121000});
}

void RunControlsTest::figuresComeFromTheEngineNotFromTheirDelivery_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("free-space test") << false;
    QTest::newRow("checked free-space test") << true;
}

// A quarter of a second goes by on the engine's clock at each free-space
// query, while the window's thread reads the clock an hour later at every
// millisecond of the run, as a window whose events come late: the summary,
// the report and the run's duration are those the command line computes from
// the engine's moments, whenever the window learnt of them.
void RunControlsTest::figuresComeFromTheEngineNotFromTheirDelivery() {
    QFETCH(bool, checked);
    MOUNT_OR_SKIP(mount, 8 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.ActionVerify->setChecked(checked);
    constexpr std::uint32_t PerQuery = 250;
    fixture.Services.TickPerQuery = PerQuery;
    QTimer later;
    later.setInterval(1);
    QObject::connect(&later, &QTimer::timeout, [&] { fixture.Services.WindowLag += 3600000; });
    later.start();

    form.TestFreeSpace(mount.Path());
    later.stop();

    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
    // From the test's start to its end the engine made every query.
    const std::int64_t ms = static_cast<std::int64_t>(fixture.Services.Answers.size()) * PerQuery;
    const TTestRecord& record = form.RunLog().Record().tests.at(0);
    QCOMPARE(record.durationMs, ms);
    QVERIFY(record.bytesWritten > 0);
    QCOMPARE(record.bytesRead, record.bytesWritten);
    const std::string summary = engine::SummaryLine(engine::TTestId::FreeSpace, engine::TOutcome::Passed,
                                                    {0, record.bytesRead, record.bytesWritten, ms,
                                                     record.speeds.write.Slowest()});
    QCOMPARE(form.ImageTest2->toolTip(), QString::fromStdString(summary));
    QVERIFY2(form.ImageTest2->toolTip().contains(QString::fromStdString(" en " + FormatDuration(ms) + " (")),
             qPrintable(form.ImageTest2->toolTip()));
    const QStringList report = Lines(ReportText(form.RunLog().Record()));
    QVERIFY2(report.contains(QString::fromStdString("  Durée : " + FormatDuration(ms))), qPrintable(report.join('\n')));
    QCOMPARE(form.StatusBar->PanelText(0), QString::fromStdString(FormatRunDuration(ms)));
}

void RunControlsTest::rateIntervalBeginsWithTheTest_data() {
    QTest::addColumn<bool>("diskTest");
    QTest::newRow("free-space test") << false;
    QTest::newRow("disk test: carried from the analysis into the fill") << true;
}

void RunControlsTest::rateIntervalBeginsWithTheTest() {
    QFETCH(bool, diskTest);
    MOUNT_OR_SKIP(mount, 8 * Block);
    std::ofstream(mount.Path() + "/data") << std::string(2 * Block, 'x');
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    std::uint32_t tickAtOk = 0;
    WhenModalShown([&](QDialog* dialog) {
        DisqueForm->ShellComboBox->setCurrentIndex(DisqueForm->ShellComboBox->findData(QString::fromStdString(mount.Path())));
        fixture.Services.Tick += 10 * 60000;  // ten minutes to choose
        tickAtOk = fixture.Services.Tick;
        dialog->accept();
    });
    std::uint32_t rateTickAtFill = 0;
    std::int64_t rateBytesAtFill = -1;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        if (fixture.Services.Answers.empty()) {
            rateTickAtFill = form.RateTick();
            rateBytesAtFill = form.RateBytes();
        }
        return real;
    };

    (diskTest ? form.Action3 : form.Action2)->trigger();

    QCOMPARE(rateTickAtFill, tickAtOk);
    // The disk test's interval runs on from its analysis, with the blocks it read.
    QCOMPARE(rateBytesAtFill, diskTest ? 2 * Block : 0);
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
}

void RunControlsTest::reportOfARun() {
    MOUNT_OR_SKIP(mount, 8 * Block);
    const std::string drive = mount.Path();
    fs::create_symlink(drive + "/gone", drive + "/dangling");
    std::ofstream(drive + "/data") << "contenu";
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        fixture.Services.Tick += 100;
        return real;
    };
    RunCommand(form.Action3, drive);
    QVERIFY(form.ActionReport->isEnabled());

    const TRunRecord& run = form.RunLog().Record();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                 .match(QString::fromStdString(run.startedAt))
                 .hasMatch(),
             run.startedAt.c_str());
    const QString mountPath = QString::fromStdString(drive);
    // The speeds, measured on the real clock, as patterns ("^...").
    const QString figures = QStringLiteral("min [0-9.]+ \\S+/s, moyenne [0-9.]+ \\S+/s, max [0-9.]+ \\S+/s$");
    const QString readSpeed = QStringLiteral("^  Vitesse de lecture : ") + figures;
    const QString writeSpeed = QStringLiteral("^  Vitesse d'écriture : ") + figures;
    const QString sustainedWrite =
        QStringLiteral("^  Écriture soutenue minimale : [0-9.]+ \\S+/s — (aucune classe|classe .*)$");
    // The drive had 4 KiB taken by "data": seven blocks written, seven read back, in 0.9 s.
    const QStringList expected = {
        QStringLiteral("Rapport de Test de disque dur"),
        QStringLiteral("Version : disktest 1.0.0"),
        QStringLiteral("Date : ") + QString::fromStdString(run.startedAt),
        QStringLiteral("Commande : Tester un disque"),
        QStringLiteral("Disque : ") + mountPath,
        QStringLiteral("Volume : sans nom (%1), 4.00 Mo, tmpfs").arg(mountPath),
        QString(),
        QStringLiteral("Analyse des fichiers : échec"),
        QStringLiteral("  Fichiers essayés : 2"),
        QStringLiteral("  Octets lus : 7.00 octet(s) (7 octets)"),
        QStringLiteral("  Octets écrits : 0.00 octet(s) (0 octets)"),
        QStringLiteral("  Durée : 0.0 s"),
        QStringLiteral("  Débit moyen : non mesurable"),
        readSpeed,
        QStringLiteral("  Erreurs : 1"),
        QStringLiteral("    [Erreur] Test du fichier %1/dangling: Impossible d'ouvrir le fichier \"%1/dangling\". %2")
            .arg(mountPath, QString::fromLocal8Bit(std::strerror(ENOENT))),
        QString(),
        QStringLiteral("Test de l'espace libre : réussi"),
        QStringLiteral("  Octets lus : 3.50 Mo (3670016 octets)"),
        QStringLiteral("  Octets écrits : 3.50 Mo (3670016 octets)"),
        QStringLiteral("  Durée : 0.9 s"),
        QStringLiteral("  Débit moyen : 7.78 Mo/s"),
        writeSpeed,
        readSpeed,
        sustainedWrite,
        QStringLiteral("  Erreurs : aucune"),
        QString(),  // the text ends with a line break
    };
    const QStringList lines = Lines(ReportText(run));
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (expected[i].startsWith(QLatin1Char('^')))
            QVERIFY2(QRegularExpression(expected[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
        else
            QCOMPARE(lines[i], expected[i]);
    }

    // Saved through its dialog: offered in the documents, under the run's date and time.
    testsupport::TempDir folder;
    const QString chosen = QString::fromStdString(folder / "mon rapport.txt");
    QString offeredFolder;
    QString offeredName;
    WhenModalShown([&](QDialog* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        if (fileDialog == nullptr) {
            dialog->reject();
            return;
        }
        offeredFolder = fileDialog->directory().absolutePath();
        offeredName = QFileInfo(fileDialog->selectedFiles().value(0)).fileName();
        fileDialog->selectFile(chosen);
        dialog->accept();  // QFileDialog's own, through its base
    });
    form.ActionReport->trigger();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(offeredFolder, QDir(documents).exists() ? QDir(documents).absolutePath() : QDir::homePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^rapport-disktest-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.txt$"))
                 .match(offeredName)
                 .hasMatch(),
             qPrintable(offeredName));
    QFile saved(chosen);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray::fromStdString(ReportText(run)));
    // Beside it, under its name: the graph and the speeds (SpeedGraphTest looks inside them).
    QCOMPARE(FilesIn(folder.Path()),
             (QStringList{QStringLiteral("mon rapport.csv"), QStringLiteral("mon rapport.png"),
                          QStringLiteral("mon rapport.txt")}));
}

void RunControlsTest::reportThatCannotBeSaved_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("full drive") << "full";
    QTest::newRow("read-only drive") << "readonly";
    QTest::newRow("folder of another user") << "user";
}

void RunControlsTest::reportThatCannotBeSaved() {
    QFETCH(QString, where);
    std::optional<testsupport::TmpfsMount> mount;
    std::string folder;
    int reason = 0;
    if (where == "user") {
#ifdef _WIN32
        QSKIP("a folder of another user is a POSIX case here");
#else
        if (const char* asUser = std::getenv("DISKTEST_RUN_AS_USER")) {
            folder = asUser;
        } else {
            // A folder of root's, where an ordinary user may not write: run this row again as one.
            testsupport::TempDir rootsFolder;
            ::chmod(rootsFolder.Path().c_str(), 0755);
            if (::geteuid() != 0) QSKIP("needs root, to try the save as another user");
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::setenv("DISKTEST_RUN_AS_USER", rootsFolder.Path().c_str(), 1);
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
                ::execl("/proc/self/exe", "gui_runcontrols_tests", "reportThatCannotBeSaved:folder of another user",
                        nullptr);
                ::_exit(101);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
            QVERIFY(fs::is_empty(rootsFolder.Path()));
            return;
        }
        reason = EACCES;
#endif
    } else {
        mount.emplace(64 * 1024);
        if (!mount->Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount->Why())));
        folder = mount->Path();
        if (where == "full") {
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string chunk(4096, 'x');
            while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
            }
            reason = ENOSPC;
        } else {
            QVERIFY(mount->SetReadOnly(true));
            reason = EROFS;
        }
    }
    const QStringList before = FilesIn(folder);
    testsupport::TempDir tested;
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.AnalyseFolder(tested.Path());
    QVERIFY(form.ActionReport->isEnabled());

    const std::string path = folder + "/rapport.txt";
    QString message;
    WhenMessageShown(message);
    QVERIFY(!form.SaveReportTo(QString::fromStdString(path)));
    QCOMPARE(message, QStringLiteral("Le rapport n'a pas été enregistré.\n\nImpossible d'enregistrer le fichier \"%1\". %2")
                          .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(reason))));
    QCOMPARE(FilesIn(folder), before);  // no partial file, no temporary one
}

void RunControlsTest::errorLinesAreCopied() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (const char* file : {"un", "deux", "trois"}) form.AddErrorLine(std::string("Test du fichier ") + file, "raison");
    QListWidget* list = form.ListBoxErreur;
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(list->actions(), QList<QAction*>{form.ActionCopy});
    QCOMPARE(form.ActionCopy->text(), QStringLiteral("&Copier"));
    QVERIFY(!form.ActionCopy->isEnabled());  // nothing selected

    // The first and the last line, selected last first: copied in the list's order.
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(list->item(0)).center());
    QCOMPARE(list->selectedItems().size(), 2);
    QVERIFY(form.ActionCopy->isEnabled());
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(list, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("[Erreur] Test du fichier un: raison\n[Erreur] Test du fichier trois: raison"));
    // The context menu's item does the same.
    list->item(1)->setSelected(true);
    QGuiApplication::clipboard()->clear();
    form.ActionCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 2);
}

QTEST_MAIN(RunControlsTest)
#include "RunControlsTest.moc"
