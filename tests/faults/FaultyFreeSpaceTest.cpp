// The free-space test on a faulty drive (faultfs): each fault of the fill, the
// flush, the read-back and the free-space query gives its exact error line and
// icon, and the drive is left holding exactly what it held before.
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "shell/ProgressBar.h"

namespace {

const QString Creating = QStringLiteral("Création du fichier temporaire ...");
const QString Testing = QStringLiteral("Teste du fichier temporaire ...");
const QString WriteErrorLine = QStringLiteral("[Erreur] Création du fichier: Erreur d'écriture dans le flux");

std::string Blocks(int count) { return std::to_string(count * FaultBlock); }

}  // namespace

class FaultyFreeSpaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void faultyDrive_data();
    void faultyDrive();
    void readOnlyDrive();
    void closingTheWindowDuringTheFill();
    void aCounterfeitShowsItsVerdictAsSoonAsTheFillStops();
};

// `drive`: the faults; `control`: the control before the run, then after the
// free-space query of the same index (1-based; "" leaves it); in the error
// line %1 is the temporary file and %2 the drive.
void FaultyFreeSpaceTest::faultyDrive_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QStringList>("control");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("blocksWritten");
    QTest::addColumn<int>("blocksReadBack");  // -1: no read-back

    const QString eightBlocks = QString::fromStdString("capacity " + Blocks(8) + "\n");
    const QString fourBlocks = QString::fromStdString("capacity " + Blocks(4) + "\n");
    // A write the medium refuses carries the system's reason.
    const QString writeEioLine = WriteErrorLine + ". " + QString::fromUtf8(std::strerror(EIO));
    QTest::newRow("EIO while filling") << eightBlocks + "write-eio-after 1700000\n" << QStringList{}
                                       << writeEioLine << false << Creating << 3 << -1;
    // The drive is full before its free space says so (another program took the
    // last blocks): the fill ends there, and what it wrote is read back.
    QTest::newRow("ENOSPC before the free space says so") << eightBlocks + "enospc-after 1100000\n" << QStringList{}
                                                          << QString() << true << Testing << 2 << 2;
    QTest::newRow("flush to the medium fails") << fourBlocks + "fsync-eio\n" << QStringList{} << writeEioLine
                                               << false << Creating << 4 << -1;
    QTest::newRow("EIO during the read-back")
        << fourBlocks + "readback-eio-at 1100000\n" << QStringList{}
        << "[Erreur] Test du fichier %1: Erreur de lecture du flux" << false << Testing << 4 << 2;
    QTest::newRow("free-space query fails at the start")
        << fourBlocks << QStringList{"free fail"}
        << "[Erreur] Création du fichier: Impossible de connaître l'espace libre du disque \"%2\"." << false
        << QString() << 0 << -1;
    QTest::newRow("free-space query fails during the fill")
        << fourBlocks << QStringList{"", "", "", "free fail"}
        << "[Erreur] Création du fichier: Impossible de connaître l'espace libre du disque \"%2\"." << false
        << Creating << 2 << -1;
    QTest::newRow("drive reports less free during the fill")
        << eightBlocks << QStringList{QString::fromStdString("free " + Blocks(6)), "", "free 100"} << QString()
        << true << Testing << 1 << 1;
}

void FaultyFreeSpaceTest::faultyDrive() {
    QFETCH(QString, drive);
    QFETCH(QStringList, control);
    QFETCH(QString, errorLine);
    QFETCH(bool, passed);
    QFETCH(QString, step);
    QFETCH(int, blocksWritten);
    QFETCH(int, blocksReadBack);
    MOUNT_FAULTFS_OR_SKIP(mount, "file keep 5000\n" + drive.toStdString());
    if (!control.isEmpty()) mount.SetControl(control.value(0).toStdString());
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        const QString next = control.value(qsizetype(fixture.Services.Answers.size()) + 1);
        if (!next.isEmpty()) mount.SetControl(next.toStdString());
        return real;
    };

    form.TestFreeSpace(mount.Path());

    const QString prefix = QStringLiteral("Nom du fichier temporaire : ");
    QVERIFY(form.LabelStatusFree->text().startsWith(prefix));
    const QString tempFile = form.LabelStatusFree->text().mid(prefix.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^%1/TMP[0-9A-F]{4}\\.tmp$")
                                    .arg(QRegularExpression::escape(QString::fromStdString(mount.Path()))))
                 .match(tempFile)
                 .hasMatch(),
             qPrintable(tempFile));
    const QString expectedLine =
        QString(errorLine).replace(QStringLiteral("%1"), tempFile).replace(QStringLiteral("%2"), QString::fromStdString(mount.Path()));
    const QStringList expectedLines = errorLine.isEmpty() ? QStringList{} : QStringList{expectedLine};
    QCOMPARE(ErrorLines(form), expectedLines);
    QCOMPARE(Verdict(form.ImageTest2), passed ? QStringLiteral("Réussi") : QStringLiteral("Échec"));
    QCOMPARE(form.LabelStatusFree2->text(), step);
    QCOMPARE(form.ProgressBarCreateTemp->Position(), blocksWritten * FaultBlock);
    if (blocksReadBack < 0) {
        QCOMPARE(form.ProgressBarVerifTemp->Max(), 100);  // never set: no read-back
        QCOMPARE(form.ProgressBarVerifTemp->Position(), 0);
    } else {
        QCOMPARE(form.ProgressBarVerifTemp->Max(), blocksWritten * FaultBlock);
        QCOMPARE(form.ProgressBarVerifTemp->Position(), blocksReadBack * FaultBlock);
    }
    QVERIFY(!form.TestRunning());

    // The drive holds what it held: the temporary file is gone, and it was the only thing touched.
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("keep")});
    const std::vector<std::string> changes = mount.Changes();
    const std::string tempName = tempFile.mid(QString::fromStdString(mount.Path()).size()).toStdString();
    QCOMPARE(PathsChanged(changes), std::set<std::string>{tempName});
    QVERIFY2(!changes.empty() && changes.back() == "unlink " + tempName, qPrintable(Joined(changes)));
}

void FaultyFreeSpaceTest::readOnlyDrive() {
    MOUNT_FAULTFS_OR_SKIP(mount, "file keep 5000\nreadonly\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;

    form.TestFreeSpace(mount.Path());

    const QString drive = QRegularExpression::escape(QString::fromStdString(mount.Path()));
    const QRegularExpression line(QStringLiteral("^\\[Erreur\\] Création du fichier: Impossible de créer le fichier "
                                                 "\"%1/TMP[0-9A-F]{4}\\.tmp\"\\. %2$")
                                      .arg(drive, QRegularExpression::escape(QString::fromUtf8(std::strerror(EROFS)))));
    const QStringList lines = ErrorLines(form);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(line.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Échec"));
    QVERIFY(fixture.Services.Answers.empty());  // nothing to fill
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("keep")});
    const std::vector<std::string> changes = mount.Changes();
    QCOMPARE(changes.size(), std::size_t(1));
    QVERIFY2(QString::fromStdString(changes[0]).contains(QStringLiteral("failed: ")), changes[0].c_str());
}

void FaultyFreeSpaceTest::closingTheWindowDuringTheFill() {
    MOUNT_FAULTFS_OR_SKIP(mount, "file keep 5000\ncapacity " + Blocks(8) + "\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool closedAtOnce = true;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        if (fixture.Services.Answers.size() == 3) closedAtOnce = form.close();
        return real;
    };

    form.TestFreeSpace(mount.Path());

    QVERIFY(!closedAtOnce);  // the window waited for the test to stop and clean up
    QVERIFY(!form.isVisible());
    QVERIFY(!form.TestRunning());
    QCOMPARE(form.ProgressBarCreateTemp->Position(), 3 * FaultBlock);  // stopped at its next block
    QCOMPARE(form.ProgressBarVerifTemp->Max(), 100);                   // no read-back
    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Pas de résultat"));
    QCOMPARE(FilesIn(mount.Path()), QStringList{QStringLiteral("keep")});
    const std::vector<std::string> changes = mount.Changes();
    QCOMPARE(PathsChanged(changes).size(), std::size_t(1));
    QVERIFY2(changes.back().rfind("unlink /TMP", 0) == 0, qPrintable(Joined(changes)));
}

void FaultyFreeSpaceTest::aCounterfeitShowsItsVerdictAsSoonAsTheFillStops() {
    // It claims 64 MiB and keeps 12; the read-back waits past 10 MiB, which no
    // piece read during the fill reaches before the fill is stopped.
    MOUNT_FAULTFS_OR_SKIP(mount, "capacity " + Blocks(128) + "\ncounterfeit " + Blocks(24) +
                                     "\nhold-readback-after " + Blocks(20) + "\n");
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.ActionVerify->setChecked(true);
    // What the window showed while the read-back waited.
    QString verdictDuringReadBack;
    qint64 fillBarThen = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!verdictDuringReadBack.isEmpty() || !mount.IsHeld()) return;
        verdictDuringReadBack = Verdict(form.ImageTest2);
        fillBarThen = form.ProgressBarCreateTemp->Position();
        mount.SetControl("release");
    });
    watch.start(5);

    form.TestFreeSpace(mount.Path());

    QCOMPARE(verdictDuringReadBack, QStringLiteral("Échec"));
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Échec"));
    // The fill's bar stayed where the fill stopped, short of the free space.
    QVERIFY2(fillBarThen > 24 * FaultBlock && fillBarThen < form.ProgressBarCreateTemp->Max(), qPrintable(QString::number(fillBarThen)));
    QCOMPARE(form.ProgressBarCreateTemp->Position(), fillBarThen);
    QCOMPARE(form.ProgressBarVerifTemp->Max(), fillBarThen);
    const QStringList lines = ErrorLines(form);
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines[0].startsWith(QStringLiteral("[Erreur] Test de l'espace libre: remplissage arrêté après ")), qPrintable(lines[0]));
    QVERIFY2(lines.last().contains(QStringLiteral("capacité réelle probable : 12.00 Mo")), qPrintable(lines.last()));
    QVERIFY(!form.TestRunning());
    QCOMPARE(FilesIn(mount.Path()), QStringList{});
}

QTEST_MAIN(FaultyFreeSpaceTest)
#include "FaultyFreeSpaceTest.moc"
