// The free-space test in the window, on a drive whose files cannot grow past
// a size and on a counterfeit drive, with the check off and on.
#include <QLabel>
#include <QTest>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "shell/ProgressBar.h"

namespace {

// The mount descriptions take sizes in bytes, as text. The counterfeit test expects 1572864 bytes
// for 3 blocks, so a block is 524288 bytes and Blocks(7) gives 3670016.
std::string Blocks(qint64 count) { return std::to_string(count * FaultBlock); }

// The temporary files the test made, in order, from the drive's record of changes.
std::vector<std::string> TempFilesMade(const std::vector<std::string>& changes) {
    // Cutting 7 characters drops the word and its space but keeps the slash: "create /TMP1" gives
    // "/TMP1". The name can then be appended to the mount path without a separator. A file created
    // twice is listed twice.
    std::vector<std::string> made;
    for (const std::string& change : changes)
        if (change.rfind("create /TMP", 0) == 0) made.push_back(change.substr(7));
    return made;
}

// Loses order and duplicates, so the files may be removed in another order than they were made.
std::set<std::string> AsSet(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

// "unlink " is 7 characters long too, so these names have the same form as those from
// TempFilesMade and the two sets can be compared.
std::set<std::string> TempFilesRemoved(const std::vector<std::string>& changes) {
    std::set<std::string> removed;
    for (const std::string& change : changes)
        if (change.rfind("unlink /TMP", 0) == 0) removed.insert(change.substr(7));
    return removed;
}

}  // namespace

class SpreadFillTest : public QObject {
    Q_OBJECT
private slots:
    // By default Qt quits the application when its last visible window closes, and one test below
    // closes its window in the middle of a run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void largestFileSize_data();
    void largestFileSize();
    void counterfeitDriveWithTheCheck();
    void closingTheWindowDuringASpreadFill();
};

void SpreadFillTest::largestFileSize_data() {
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("step");
    QTest::newRow("unchecked") << false << QStringLiteral("Teste du fichier temporaire ...");
    QTest::newRow("checked") << true << QStringLiteral("Vérification du fichier temporaire ...");
}

void SpreadFillTest::largestFileSize() {
    QFETCH(bool, verify);
    QFETCH(QString, step);
    // Mounted before the window is made, so that on return the window is destroyed before the
    // mount. The 5000 bytes of keep do not count against the 7 blocks: the bars below must reach
    // all 7.
    MOUNT_FAULTFS_OR_SKIP(mount, "file keep 5000\ncapacity " + Blocks(7) + "\nmax-file-size " + Blocks(3) + "\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.ActionVerify->setChecked(verify);

    form.TestFreeSpace(mount.Path());

    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
    QCOMPARE(form.LabelStatusFree2->text(), step);
    QCOMPARE(form.ProgressBarCreateTemp->Position(), 7 * FaultBlock);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), 7 * FaultBlock);  // every file read back
    QCOMPARE(form.ProgressBarVerifTemp->Position(), 7 * FaultBlock);
    // Read only once TestFreeSpace has returned, when the removals are in the record as well as
    // the creations.
    const std::vector<std::string> changes = mount.Changes();
    const std::vector<std::string> made = TempFilesMade(changes);
    QCOMPARE(made.size(), std::size_t(3));  // 3 + 3 + 1 blocks
    QCOMPARE(TempFilesRemoved(changes), AsSet(made));
    // The label names the file being written: the last one.
    QCOMPARE(form.LabelStatusFree->text(),
             QString::fromStdString("Nom du fichier temporaire : " + mount.Path() + made.back()));
    // The file that was there before the fill must outlive the removal of the temporary ones.
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("keep")});
}

void SpreadFillTest::counterfeitDriveWithTheCheck() {
    // The drive announces 8 blocks but keeps only 3, so later writes land on earlier data. No size
    // limit is set on its files here.
    MOUNT_FAULTFS_OR_SKIP(mount, "capacity " + Blocks(8) + "\ncounterfeit " + Blocks(3) + "\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.ActionVerify->setChecked(true);

    form.TestFreeSpace(mount.Path());

    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Échec"));
    const QStringList lines = ErrorLines(form);
    // A failed QVERIFY2 returns from the test, so lines.last() below is reached only with a list
    // that is not empty.
    QVERIFY2(!lines.isEmpty() && lines.first().contains(QStringLiteral(": secteurs écrasés de l'octet 0 à ")),
             qPrintable(lines.join('\n')));
    // Overwritten sectors are not counted as corrupted bytes: that figure stays at 0.00 while the
    // real capacity is still worked out, 3 x 524288 = 1572864.
    QVERIFY2(lines.last().startsWith(QStringLiteral("[Erreur] Vérification des données: 0.00 octet(s) corrompus")) &&
                 lines.last().endsWith(QStringLiteral("capacité réelle probable : 1.50 Mo (1572864 octets)")),
             qPrintable(lines.last()));
    QCOMPARE(FilesIn(mount.Path()), QStringList());
}

void SpreadFillTest::closingTheWindowDuringASpreadFill() {
    MOUNT_FAULTFS_OR_SKIP(mount, "file keep 5000\ncapacity " + Blocks(8) + "\nmax-file-size " + Blocks(2) + "\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.ActionVerify->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The sixth answer comes before the third file's second block.
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        // Equality makes the window close at one answer only, not again at each later one. The
        // real free space is returned unchanged, so the close is all that disturbs the fill.
        if (fixture.Services.Answers.size() == 6) form.close();
        return real;
    };

    form.TestFreeSpace(mount.Path());

    QVERIFY(!form.isVisible());
    QVERIFY(!form.TestRunning());
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Pas de résultat"));
    const std::vector<std::string> changes = mount.Changes();
    const std::vector<std::string> made = TempFilesMade(changes);
    // A full run would need 8 / 2 = 4 files. Three show that the fill ended early, and the
    // unfinished third must be removed like the others.
    QCOMPARE(made.size(), std::size_t(3));
    QCOMPARE(TempFilesRemoved(changes), AsSet(made));
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("keep")});
}

QTEST_MAIN(SpreadFillTest)
#include "SpreadFillTest.moc"
