// The free-space test on real, small tmpfs drives: full runs, the edges of the
// free space, errors, the dialog, and a stop in the middle of a fill.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <fstream>
#include <limits>

#include "GuiTestSupport.h"
#include "utils/FileTools.h"
#include "shell/ProgressBar.h"
#include "shell/StopSignalWatcher.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

// Fills what is left of the drive with a file of its own, as another program would.
void FillDriveFromOutside(const std::string& root) {
    // Stops by itself only once a write fails, so `root` has to be a drive of limited size, such
    // as the small tmpfs mounts here. The file `other-writer` stays behind, and a caller that
    // lists the drive afterwards must expect it.
    std::ofstream filler(root + "/other-writer", std::ios::binary);
    const std::string chunk(64 * 1024, 'x');
    while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

// What the status label reads before any run and after a reset. Finding it at the end of a test
// shows that no run got as far as naming its temporary file.
QString NotYetRun() { return QStringLiteral("Le test n'a pas encore été effectué"); }

// Pixmaps have no equality operator, so both are turned into images and compared by content. The
// null check comes first, so a label that shows nothing never counts as a match. In `ImageListVF`
// the tests expect index 1 for a passed test and 0 for a failed one.
bool Shows(QLabel* image, const TImageList& images, int index) {
    return !image->pixmap().isNull() && image->pixmap().toImage() == images.Image(index).toImage();
}

}  // namespace

// Expands to a declaration and an `if`, not to a closed block, because the mount has to live until
// the end of the calling test. QSKIP leaves only the function it stands in, so use this directly
// in a test slot, never in a helper. Put it before the window fixture: locals are destroyed in
// reverse order, and the drive then outlasts the window that works on it.
#define MOUNT_OR_SKIP(mount, size)                                                                   \
    testsupport::TmpfsMount mount(size);                                                             \
    if (!mount.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount.Why())))

// Qt Test runs each private slot as a test and calls the slot of the same name ending in `_data`
// first to get its rows. Drive and window are locals of the test, so each row starts with an empty
// drive and a fresh window.
class FreeSpaceTestTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullRun_data();
    void fullRun();
    void scriptedFreeSpace_data();
    void scriptedFreeSpace();
    void driveFilledByAnotherWriter();
    void readOnlyMedium();
    void cancelledDialog();
    void commandsDisabledDuringTest();
    void stoppedDuringFill_data();
    void stoppedDuringFill();
    void stoppedWhileDialogOpen();
    void linkPlantedInPlaceOfTheFile_data();
    void linkPlantedInPlaceOfTheFile();
};

void FreeSpaceTestTest::initTestCase() {
    // A test closes the window; the application must go on for the next one.
    QApplication::setQuitOnLastWindowClosed(false);
}

void FreeSpaceTestTest::fullRun_data() {
    QTest::addColumn<qint64>("driveSize");
    QTest::addColumn<int>("blocks");
    // The fill asks for free space ten times here: at the start, before each of the 8 blocks, and
    // once more when only 100 KiB remain, which is too little for a block.
    QTest::newRow("8 blocks and 100 KiB") << qint64(8 * Block + 100 * 1024) << 8;
    // The edge of the comparison: free space equal to one block must still be filled. Three
    // queries: one block free at the start, one block free before the write, then nothing.
    QTest::newRow("exactly one block free") << qint64(Block) << 1;
}

void FreeSpaceTestTest::fullRun() {
    QFETCH(qint64, driveSize);
    QFETCH(int, blocks);
    MOUNT_OR_SKIP(mount, driveSize);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    form.TestFreeSpace(mount.Path());

    const std::vector<std::int64_t>& answers = fixture.Services.Answers;
    // One query for the start, one before every block, one that ends the fill.
    QCOMPARE(int(answers.size()), blocks + 2);
    // The first answer equals the whole drive, so the temporary file must not hold any data yet
    // when the start is measured.
    QCOMPARE(answers.front(), driveSize);
    for (int i = 1; i <= blocks; ++i) QVERIFY(answers[std::size_t(i)] >= Block);
    QVERIFY(answers.back() < Block);

    const qint64 fileSize = qint64(blocks) * Block;
    QVERIFY(form.LabelStatusFree->text().startsWith(
        QStringLiteral("Nom du fichier temporaire : %1/TMP").arg(QString::fromStdString(mount.Path()))));
    QCOMPARE(form.LabelStatusFree2->text(), QStringLiteral("Teste du fichier temporaire ..."));
    // The range is the free space at the start, while the position counts whole blocks only. With
    // 8 blocks and 100 KiB, the bar rightly ends 100 KiB short of its maximum.
    QCOMPARE(form.ProgressBarCreateTemp->Max(), driveSize);
    QCOMPARE(form.ProgressBarCreateTemp->Position(), fileSize);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), fileSize);  // the size of the file read back
    QCOMPARE(form.ProgressBarVerifTemp->Position(), fileSize);
    QCOMPARE(form.ListBoxErreur->count(), 0);
    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, 1));
    QVERIFY(form.ImageTest1->pixmap().isNull());
    // The icon says its result in words: the command line's summary line.
    const QString size = QString::fromStdString(FormatByteSize(fileSize));
    // Both `%1` take the same size, since everything written must be read back. The comparison
    // ends before the duration, which is no part of the expected text.
    const QString summary = form.ImageTest2->toolTip();
    QVERIFY2(summary.startsWith(QStringLiteral("Test de l'espace libre : réussi — %1 écrits, %1 relus en ").arg(size)),
             qPrintable(summary));
    QCOMPARE(form.ImageTest2->accessibleDescription(), QStringLiteral("Réussi — ") + summary);
    // Every block written and every block read was counted.
    QCOMPARE(form.RateBytes(), 2 * fileSize);
    QCOMPARE(FilesIn(mount.Path()), QStringList());
    QVERIFY(form.Action2->isEnabled());
}

// Free-space answers given in place of the system's: -2 stands for the system's own answer.
void FreeSpaceTestTest::scriptedFreeSpace_data() {
    QTest::addColumn<QList<qint64>>("script");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("errorLine");  // %1: the drive
    // A negative answer means that the free space could not be read; it must not be mistaken for a
    // full drive, which has its own message in the next row.
    QTest::newRow("query fails at the start") << QList<qint64>{-1} << false << 0
                                              << "[Erreur] Création du fichier: Impossible de connaître l'espace "
                                                 "libre du disque \"%1\".";
    QTest::newRow("less than one block free at the start")
        << QList<qint64>{256 * 1024} << false << 0
        << "[Erreur] Création du fichier: Le disque \"%1\" est plein : moins de 512.00 Ko libres, rien à tester.";
    // The three -2 cover the start, block 1 and block 2. The -1 arrives before block 3, when two
    // blocks are already on the drive: the test must still fail, skip the read-back and delete its
    // file.
    QTest::newRow("query fails during the fill") << QList<qint64>{-2, -2, -2, -1} << false << 2
                                                 << "[Erreur] Création du fichier: Impossible de connaître l'espace "
                                                    "libre du disque \"%1\".";
    // More written than the start's estimate: the bar stays within its range.
    QTest::newRow("one block free, then space freed") << QList<qint64>{Block} << true << 4 << "";
}

void FreeSpaceTestTest::scriptedFreeSpace() {
    QFETCH(QList<qint64>, script);
    QFETCH(bool, passed);
    QFETCH(int, blocks);
    QFETCH(QString, errorLine);
    MOUNT_OR_SKIP(mount, 4 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    // Positions are collected here and compared after the run, because QVERIFY leaves by a bare
    // `return`, which a lambda returning a value cannot contain.
    std::vector<int> positionsOutOfRange;
    std::size_t query = 0;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        if (form.ProgressBarCreateTemp->Position() < 0 ||
            form.ProgressBarCreateTemp->Position() > form.ProgressBarCreateTemp->Max())
            positionsOutOfRange.push_back(form.ProgressBarCreateTemp->Position());
        // Queries take the script's entries in order, and those past its end get the system's
        // answer. With the script {Block}, only the start is faked; each later query sees the real
        // drive.
        const qint64 scripted = query < std::size_t(script.size()) ? script[qsizetype(query)] : -2;
        ++query;
        return scripted == -2 ? real : scripted;
    };

    form.TestFreeSpace(mount.Path());

    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, passed ? 1 : 0));
    QCOMPARE(positionsOutOfRange, std::vector<int>());
    QVERIFY(form.ProgressBarCreateTemp->Position() >= 0);
    // In the passing row the start reports one block, yet the 4-block drive takes four. A bar that
    // simply added up the bytes would end at four times its maximum.
    QVERIFY(form.ProgressBarCreateTemp->Position() <= form.ProgressBarCreateTemp->Max());
    if (passed) {
        QCOMPARE(form.ListBoxErreur->count(), 0);
        QCOMPARE(form.ProgressBarVerifTemp->Max(), blocks * Block);
        QCOMPARE(form.ProgressBarVerifTemp->Position(), blocks * Block);
    } else {
        QCOMPARE(form.ListBoxErreur->count(), 1);
        QCOMPARE(form.ListBoxErreur->item(0)->text(), errorLine.arg(QString::fromStdString(mount.Path())));
        QCOMPARE(form.ProgressBarVerifTemp->Max(), 100);  // no read-back
    }
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

void FreeSpaceTestTest::driveFilledByAnotherWriter() {
    MOUNT_OR_SKIP(mount, 8 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    int queries = 0;
    // After two blocks, another program takes the rest between our query and our write.
    fixture.Services.FreeSpaceHook = [&](const std::string& root, std::int64_t real) {
        // Query 1 is the start, queries 2 and 3 come before blocks 1 and 2, so query 4 comes
        // before block 3. `real` was measured before the filler ran and still tells of about 6
        // free blocks. The fill therefore goes on to write, and it is the write that meets the
        // full drive.
        if (++queries == 4) FillDriveFromOutside(root);
        return real;
    };

    form.TestFreeSpace(mount.Path());

    // A full drive ends the fill, whoever filled it: what was written is read back.
    QCOMPARE(form.ListBoxErreur->count(), 0);
    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, 1));
    QCOMPARE(form.LabelStatusFree2->text(), QStringLiteral("Teste du fichier temporaire ..."));
    // Block 3, which found no room, adds nothing to the bar, and the read-back covers just the two
    // blocks that were written.
    QCOMPARE(form.ProgressBarCreateTemp->Position(), 2 * Block);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), 2 * Block);
    QCOMPARE(form.ProgressBarVerifTemp->Position(), 2 * Block);
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("other-writer")});
}

void FreeSpaceTestTest::readOnlyMedium() {
    MOUNT_OR_SKIP(mount, 4 * Block);
    // A read-only mount refuses writes to root as well, so the test holds whichever user runs it;
    // file modes would not stop root.
    QVERIFY(mount.SetReadOnly(true));
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    form.TestFreeSpace(mount.Path());

    QCOMPARE(form.ListBoxErreur->count(), 1);
    const QString line = form.ListBoxErreur->item(0)->text();
    // The rest of the temporary name varies from run to run, so the line is checked in two pieces:
    // up to `TMP`, then the extension with the closing quote that comes before the system's
    // reason.
    const QString expectedStart = QStringLiteral("[Erreur] Création du fichier: Impossible de créer le fichier \"%1/TMP")
                                      .arg(QString::fromStdString(mount.Path()));
    QVERIFY2(line.startsWith(expectedStart), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(".tmp\". ")), qPrintable(line));
    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, 0));
    QCOMPARE(form.LabelStatusFree->text(), NotYetRun());
    // No query was made at all: the temporary file is created before the free space is first asked
    // for, and that creation failed.
    QVERIFY(fixture.Services.Answers.empty());  // nothing was filled
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

void FreeSpaceTestTest::cancelledDialog() {
    MOUNT_OR_SKIP(mount, 4 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    // Leaves the traces of an earlier run in the window, so that the checks at the end prove a
    // reset and not just a window that was empty from the start.
    form.ShowResult(1, true);
    form.AddErrorLine("Création du fichier", "Erreur d'écriture dans le flux");
    form.LabelStatusFree2->setText(QStringLiteral("Teste du fichier temporaire ..."));
    bool dialogShown = false;
    // Has to be set up before the command is triggered, because `trigger()` returns only after the
    // modal dialog has closed. A valid drive is chosen before Cancel, so it is the cancelling that
    // prevents the run, not a missing choice.
    WhenModalShown([&](QDialog* dialog) {
        dialogShown = dialog == DisqueForm;
        const int index = DisqueForm->ShellComboBox->findData(QString::fromStdString(mount.Path()));
        DisqueForm->ShellComboBox->setCurrentIndex(index);
        DisqueForm->CancelBtn->click();
    });

    form.Action2->trigger();

    QVERIFY(dialogShown);
    QVERIFY(form.ImageTest2->pixmap().isNull());
    QCOMPARE(form.ListBoxErreur->count(), 0);
    QCOMPARE(form.LabelStatusFree->text(), NotYetRun());
    QCOMPARE(form.LabelStatusFree2->text(), QString());
    QVERIFY(fixture.Services.Answers.empty());
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

void FreeSpaceTestTest::commandsDisabledDuringTest() {
    MOUNT_OR_SKIP(mount, 4 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    WhenModalShown([&](QDialog*) {
        DisqueForm->ShellComboBox->setCurrentIndex(
            DisqueForm->ShellComboBox->findData(QString::fromStdString(mount.Path())));
        DisqueForm->OkBtn->click();
    });
    // Stays empty unless the hook gets to its check, so the later comparison with three `false`
    // values also proves that the check took place.
    QList<bool> enabledDuringFill;
    bool dialogShownDuringFill = false;
    QString labelAfterCommands;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        // The hook runs before its answer is recorded, so two recorded answers mean the third
        // query: one block is written and the fill is under way.
        if (fixture.Services.Answers.size() == 2) {
            for (QAction* command : {form.Action1, form.Action2, form.Action3}) enabledDuringFill << command->isEnabled();
            // A command that did start would show its dialog: close it and tell.
            WhenModalShown([&](QDialog* dialog) {
                dialogShownDuringFill = true;
                dialog->reject();
            }, 5);
            // Triggering a disabled action does nothing. If one did start, its command would reset
            // the window and the label would lose the temporary file's name, which is why the
            // label is read right afterwards.
            for (QAction* command : {form.Action1, form.Action2, form.Action3}) command->trigger();
            labelAfterCommands = form.LabelStatusFree->text();
        }
        return real;
    };

    form.Action2->trigger();

    QCOMPARE(enabledDuringFill, (QList<bool>{false, false, false}));
    QVERIFY(!dialogShownDuringFill);
    QVERIFY(labelAfterCommands.startsWith(QStringLiteral("Nom du fichier temporaire : ")));
    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, 1));
    for (QAction* command : {form.Action1, form.Action2, form.Action3}) QVERIFY(command->isEnabled());
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

void FreeSpaceTestTest::stoppedDuringFill_data() {
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("window closed") << false;
    QTest::newRow("SIGTERM") << true;
}

void FreeSpaceTestTest::stoppedDuringFill() {
    QFETCH(bool, bySignal);
    MOUNT_OR_SKIP(mount, 8 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    // Must exist before the signal is raised: by default SIGTERM ends the process, and the whole
    // test program with it.
    TStopSignalWatcher stopSignals;
    QObject::connect(&stopSignals, &TStopSignalWatcher::StopRequested, &form, &TTestForm::RequestStop);
    form.WatchStopSignals(&stopSignals);  // as the program's windows do: the engine asks it between blocks
    // The window has to be really on screen first, otherwise the final check that it is no longer
    // visible would prove nothing.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Starts as true so that the check after the run fails if the hook never came to close the
    // window.
    bool closedAtOnce = true;
    QStringList filesWhenStopped;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        // Three recorded answers mean the fourth query, just before block 3. The stop is asked for
        // there, block 3 is still written, and the fill ends before block 4, hence the 3 blocks on
        // the bar.
        if (fixture.Services.Answers.size() == 3) {
            filesWhenStopped = FilesIn(mount.Path());
            if (bySignal)
                std::raise(SIGTERM);
            else
                closedAtOnce = form.close();
        }
        return real;
    };

    form.TestFreeSpace(mount.Path());

    if (!bySignal) QVERIFY(!closedAtOnce);  // the window waits for the test to clean up
    // The temporary file was there when the stop came, so the empty drive found below is the
    // result of a clean-up.
    QCOMPARE(filesWhenStopped.size(), 1);
    // The fill stopped at its next block: three blocks written, no read-back.
    QCOMPARE(form.ProgressBarCreateTemp->Position(), 3 * Block);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), 100);
    QCOMPARE(form.ListBoxErreur->count(), 0);
    QCOMPARE(FilesIn(mount.Path()), QStringList());
    QVERIFY(!form.isVisible());
}

void FreeSpaceTestTest::stoppedWhileDialogOpen() {
#ifdef _WIN32
    QSKIP("Windows sends a window program no stop signals");
#endif
    MOUNT_OR_SKIP(mount, 4 * Block);
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    TStopSignalWatcher stopSignals;
    QObject::connect(&stopSignals, &TStopSignalWatcher::StopRequested, &form, &TTestForm::RequestStop);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Neither accepts nor cancels the dialog: only the stop request can close it. If that failed,
    // `trigger()` below would not return.
    WhenModalShown([&](QDialog*) {
        DisqueForm->ShellComboBox->setCurrentIndex(
            DisqueForm->ShellComboBox->findData(QString::fromStdString(mount.Path())));
#ifndef _WIN32
        std::raise(SIGHUP);
#endif
    });

    form.Action2->trigger();

    QVERIFY(!DisqueForm->isVisible());
    QVERIFY(!form.isVisible());
    QVERIFY(fixture.Services.Answers.empty());  // no test was started
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

// A link put in place of the temporary file, pointing at a file of someone
// else, is neither followed when the file is opened again nor when it is deleted.
void FreeSpaceTestTest::linkPlantedInPlaceOfTheFile_data() {
    QTest::addColumn<bool>("beforeReadBack");  // else before the fill opens the file
    QTest::addColumn<QString>("context");      // %1: the temporary file
    QTest::newRow("before the fill") << false << "[Erreur] Création du fichier: Impossible de créer le fichier";
    QTest::newRow("before the read-back") << true << "[Erreur] Test du fichier %1: Impossible d'ouvrir le fichier";
}

void FreeSpaceTestTest::linkPlantedInPlaceOfTheFile() {
    QFETCH(bool, beforeReadBack);
    QFETCH(QString, context);
    MOUNT_OR_SKIP(mount, 4 * Block);
    testsupport::TempDir elsewhere;
    // Lies outside the tested drive and has known content, so that writing through the link,
    // truncating the file or deleting it would each show at the end.
    const std::string victim = elsewhere.WriteFile("victim", 1000, 'v');
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    QString tempFile;
    fixture.Services.FreeSpaceHook = [&](const std::string& root, std::int64_t real) {
        // The temporary file already exists at the first query, when no answer is recorded yet:
        // that is the moment before the fill opens it. The other moment is the query that ends the
        // fill, the first with less than one block free: on this 4-block drive, after block 4.
        const bool plantNow = beforeReadBack ? real < Block : fixture.Services.Answers.empty();
        // Plants only once: `tempFile` is set from then on, and a second pass would take the link
        // for the temporary file.
        if (plantNow && tempFile.isEmpty()) {
            // The drive holds nothing but the temporary file, so the first entry is the one to
            // replace.
            tempFile = QString::fromStdString(root) + "/" + FilesIn(root).value(0);
            QFile::remove(tempFile);
            QFile::link(QString::fromStdString(victim), tempFile);
        }
        return real;
    };

    form.TestFreeSpace(mount.Path());

    QVERIFY(!tempFile.isEmpty());
    QCOMPARE(form.ListBoxErreur->count(), 1);
    const QString line = form.ListBoxErreur->item(0)->text();
    // Opening the file must fail at the link: while creating it in one row, while reading it back
    // in the other. The start of the line tells which step refused it.
    QVERIFY2(line.startsWith(context.arg(tempFile)), qPrintable(line));
    QVERIFY(Shows(form.ImageTest2, form.ImageListVF, 0));
    QFile victimFile(QString::fromStdString(victim));
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QCOMPARE(victimFile.readAll(), QByteArray(1000, 'v'));
    QCOMPARE(FilesIn(mount.Path()), QStringList());  // the link went, not what it points at
}

QTEST_MAIN(FreeSpaceTestTest)
#include "FreeSpaceTestTest.moc"
