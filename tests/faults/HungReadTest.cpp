// A read that a failing medium holds for a long time, during an analysis and
// during a free-space test's read-back: the window keeps answering (a menu
// opens, the time panel moves), a stop by Échap is shown at once, and the test
// ends, stopped, as soon as the read returns. The real window, offscreen.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "shell/ProgressBar.h"
#include "shell/StatusBar.h"

class HungReadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void windowAnswersWhileAReadHangs_data();
    void windowAnswersWhileAReadHangs();
};

void HungReadTest::windowAnswersWhileAReadHangs_data() {
    QTest::addColumn<QString>("test");  // analysis or freespace
    QTest::addColumn<QString>("drive");
    QTest::newRow("analysis") << "analysis"
                              << QString("file big %1 hold=%2\n").arg(4 * FaultBlock).arg(FaultBlock + 1000);
    QTest::newRow("read-back") << "freespace"
                               << QString("capacity %1\nhold-readback-after %2\n").arg(6 * FaultBlock).arg(FaultBlock);
}

void HungReadTest::windowAnswersWhileAReadHangs() {
    QFETCH(QString, test);
    QFETCH(QString, drive);
    MOUNT_FAULTFS_OR_SKIP(mount, drive.toStdString());
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const bool analysis = test == "analysis";
    TProgressBar* heldBar = analysis ? form.ProgressBarFile : form.ProgressBarVerifTemp;

    // What the user does while the read hangs, step by step, one step per pass.
    bool menuOpened = false;
    QString timesBefore;
    QString timesLater;
    QString timesAfterEscape;
    int step = 0;
    QElapsedTimer held;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        switch (step) {
            case 0:  // the engine is held: its first block is shown, and nothing moves for a while
                if (heldBar->Position() == 0) return;
                held.start();
                timesBefore = form.StatusBar->PanelText(0);
                fixture.Services.Tick += 35000;  // 35 s go by on the test's clock
                ++step;
                return;
            case 1: {  // a menu opens and paints
                QMenu* fileMenu = form.ActionMainMenuBar->actions().value(0)->menu();
                fileMenu->popup(form.mapToGlobal(QPoint(0, 24)));
                menuOpened = QTest::qWaitForWindowExposed(fileMenu, 1000);
                fileMenu->close();
                ++step;
                return;
            }
            case 2:  // the time panel moves within its second
                if (held.elapsed() < 1500) return;
                timesLater = form.StatusBar->PanelText(0);
                QApplication::setActiveWindow(&form);
                QTest::keyClick(&form, Qt::Key_Escape);
                timesAfterEscape = form.StatusBar->PanelText(0);  // at once, not when the read returns
                ++step;
                return;
            case 3:  // the medium gives the read back
                mount.SetControl("release");
                ++step;
                return;
            default: return;
        }
    });
    user.start();

    if (analysis) {
        form.AnalyseFolder(mount.Path());
    } else {
        form.TestFreeSpace(mount.Path());
    }
    user.stop();

    QCOMPARE(step, 4);
    QVERIFY(menuOpened);
    QVERIFY2(timesBefore.startsWith(QStringLiteral("Écoulé : ")), qPrintable(timesBefore));
    QVERIFY2(timesLater.startsWith(QStringLiteral("Écoulé : 35")), qPrintable(timesLater));
    QVERIFY2(timesAfterEscape.startsWith(QStringLiteral("Arrêt en cours — Écoulé : 35")), qPrintable(timesAfterEscape));
    QVERIFY(!form.TestRunning());
    QLabel* image = analysis ? form.ImageTest1 : form.ImageTest2;
    QCOMPARE(Verdict(image), QStringLiteral("Pas de résultat"));
    QCOMPARE((analysis ? form.LabelStatusFichier->text() : form.LabelStatusFree2->text()), QStringLiteral("Test arrêté"));
    QVERIFY(form.isVisible());  // a stop leaves the program open
    if (!analysis) QCOMPARE(FilesIn(mount.Path()), QStringList());
}

QTEST_MAIN(HungReadTest)
#include "HungReadTest.moc"
