// The performance benchmark's window on the real window (offscreen), with the
// real program as its child: its command in the file menu, a
// real run on a tmpfs drive that fills the whole grid and leaves nothing
// behind, a stop mid-run that leaves no test file, the report saved with
// Ctrl+S holding the grid as text and as CSV, and a whole device read only.
// The drive's cases mount a tmpfs and the device's attach a loop device: as
// an ordinary user they skip, saying so.
#include <QAccessible>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "GuiTestSupport.h"
#include "devicetools/DeviceRunner.h"
#include "performance/PerformanceTool.h"
#include "performance/PerformanceWindow.h"
#include "faultfs/FaultFsMount.h"
#include "platform/SystemCalls.h"
#include "support/LoopDrive.h"
#include "support/TmpfsMount.h"

namespace {

constexpr qint64 MiB = 1048576;
const QString Program = QStringLiteral(DISKTEST_PROGRAM);
const QStringList CellCodes{QStringLiteral("seq1m_q8_read"),   QStringLiteral("seq1m_q1_read"),
                            QStringLiteral("rnd4k_q32_read"),  QStringLiteral("rnd4k_q1_read"),
                            QStringLiteral("seq1m_q8_write"),  QStringLiteral("seq1m_q1_write"),
                            QStringLiteral("rnd4k_q32_write"), QStringLiteral("rnd4k_q1_write")};

QStringList EntriesOf(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A window that measures for the real program, shown as the tool opens it.
struct WindowFixture {
    TPerformanceWindow Window{Program, {}, nullptr};
    WindowFixture() {
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }
    // Starts the run and waits for its end; the caller checks that it ended.
    void RunToEnd(int timeoutMs) {
        Window.Start();
        QVERIFY(Window.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!Window.Running(), timeoutMs);
    }
};

}  // namespace

class PerformanceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandOpensItsWindow();
    void fullGridOnATmpfsDrive();
    void stopMidRunLeavesNoTestFile_data();
    void stopMidRunLeavesNoTestFile();
    void counterfeitDriveFlagsItsReads();
    void wholeDeviceReadOnly();
};

void PerformanceWindowTest::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

// Alt+F, M opens the window; nothing runs until a drive or a device is chosen.
void PerformanceWindowTest::commandOpensItsWindow() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    QAction* action = fixture.Tools.Performance.Action;
    const QList<QAction*> items = form.ActionMainMenuBar->actions()[0]->menu()->actions();
    QCOMPARE(items.indexOf(action), items.indexOf(fixture.Tools.Health.Action) + 1);
    QCOMPARE(action->text(), QStringLiteral("&Mesurer les performances ..."));
    QVERIFY(!form.ActionToolBar->actions().contains(action));  // no room left at the window's width
    QVERIFY(!form.ActionManager->actions().contains(action));  // also while a test of the window runs
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(form.ActionMainMenuBar->activeAction() != nullptr);
    QMenu* menu = form.ActionMainMenuBar->activeAction()->menu();
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_M);
    QTRY_COMPARE(form.findChildren<TPerformanceWindow*>().size(), 1);
    TPerformanceWindow* window = form.findChildren<TPerformanceWindow*>().first();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(window);
    QCOMPARE(reader->role(), QAccessible::Window);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Performances"));
    QCOMPARE(window->Grid->accessibleName(), QStringLiteral("Grille des performances"));
    QCOMPARE(window->SizeBox->accessibleName(), QStringLiteral("Taille du test :"));
    QCOMPARE(window->RunsBox->accessibleName(), QStringLiteral("Passes :"));
    QCOMPARE(window->SecondsBox->accessibleName(), QStringLiteral("Durée d'une passe :"));
    QCOMPARE(window->ErrorList->accessibleName(), QStringLiteral("Erreurs"));
    // The usual defaults: 1 Gio, 5 runs of 5 s.
    QCOMPARE(window->SizeBox->currentData().toLongLong(), 1024 * MiB);
    QCOMPARE(window->RunsBox->value(), 5);
    QCOMPARE(window->SecondsBox->value(), 5);
    QStringList rows, columns;
    for (int row = 0; row < window->Grid->rowCount(); ++row) rows << window->Grid->verticalHeaderItem(row)->text();
    for (int column = 0; column < window->Grid->columnCount(); ++column)
        columns << window->Grid->horizontalHeaderItem(column)->text();
    QCOMPARE(rows, (QStringList{QStringLiteral("SEQ1M Q8"), QStringLiteral("SEQ1M Q1"), QStringLiteral("RND4K Q32"),
                                QStringLiteral("RND4K Q1")}));
    QCOMPARE(columns, (QStringList{QStringLiteral("Lecture"), QStringLiteral("Écriture")}));
    QCOMPARE(window->CellText(0, TGridSide::Read), QStringLiteral("—"));
    QVERIFY(!window->StartButton->isEnabled());
    QVERIFY(!window->StopButton->isEnabled());
    QVERIFY(!window->ReportButton->isEnabled());
    window->Start();
    QVERIFY(!window->Running());

    // Pé&riphérique ...: the device dialog, saying nothing is written.
    QString title, prompt;
    WhenModalShown([&](QDialog* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->findChild<QLabel*>(QStringLiteral("Prompt"))->text();
        dialog->reject();
    });
    QTest::mouseClick(window->DeviceButton, Qt::LeftButton);
    QTRY_VERIFY(!title.isEmpty());
    QCOMPARE(title, QStringLiteral("Choix du périphérique à mesurer"));
    QVERIFY2(prompt.contains(QStringLiteral("rien n'y est écrit")), qPrintable(prompt));
    QVERIFY(!window->StartButton->isEnabled());  // Annuler: still nothing chosen

    // &Lecteur ...: the disk dialog of the free-space test; a folder stands for its drive.
    bool selected = false;
    WhenModalShown([&](QDialog* dialog) {
        auto* disks = qobject_cast<TDisqueForm*>(dialog);
        selected = disks != nullptr && disks->SelectDrive(platform::DriveOf("/"));
        if (selected)
            disks->OkBtn->click();
        else
            dialog->reject();
    });
    QTest::mouseClick(window->DriveButton, Qt::LeftButton);
    QVERIFY(selected);
    QCOMPARE(window->TargetLabel->text(), QStringLiteral("Lecteur / : un fichier de test dans son espace libre, effacé après"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Performances de /"));
    QVERIFY(window->StartButton->isEnabled());
    QVERIFY(window->SizeBox->isEnabled());
    window->close();
}

// A whole run on a drive: every cell of the grid filled, the classes told,
// the test file gone; the report saved through Ctrl+S holds the grid as
// text and as CSV.
void PerformanceWindowTest::fullGridOnATmpfsDrive() {
    testsupport::TmpfsMount drive(96 * MiB);
    if (!drive.Mounted()) QSKIP(qPrintable(QStringLiteral("tmpfs not mounted: ") + QString::fromStdString(drive.Why())));
    WindowFixture fixture;
    TPerformanceWindow& window = fixture.Window;
    window.SetDrive(QString::fromStdString(drive.Path()));
    window.SetSettings(16 * MiB, 1, 1);
    QVERIFY(window.StartButton->isEnabled());
    fixture.RunToEnd(120000);
    QVERIFY(!window.Running());

    QCOMPARE(QString::fromStdString(window.Record().result), QStringLiteral("passed"));
    for (int row = 0; row < GridRowCount; ++row) {
        for (const TGridSide side : {TGridSide::Read, TGridSide::Write}) {
            const QString cell = window.CellText(row, side);
            const QString where = QStringLiteral("row %1 %2: ").arg(row).arg(side == TGridSide::Read ? "read" : "write");
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d Mo/s\\n[\\d ]+ IOPS\\nmoy\\. [\\d.]+ [µm]s, p99 [\\d.]+ [µm]s$"))
                         .match(cell)
                         .hasMatch(),
                     qPrintable(where + cell));
            QVERIFY2(window.Record().grid.figures[static_cast<std::size_t>(GridCell(row, side))].iops > 0,
                     qPrintable(where + cell));
        }
    }
    const QStringList classes = window.ClassesLabel->text().split(QLatin1Char('\n'));
    QCOMPARE(classes.size(), 2);
    QVERIFY2(classes[0].startsWith(QStringLiteral("Écriture soutenue minimale : ")), qPrintable(classes[0]));
    QVERIFY2(classes[1].startsWith(QStringLiteral("Classe d'application : A")), qPrintable(classes[1]));
    QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Mesure des performances")),
             qPrintable(window.SummaryLabel->text()));
    QCOMPARE(EntriesOf(drive.Path()), QStringList());
    QVERIFY(window.ReportButton->isEnabled());
    QVERIFY(!window.StopButton->isEnabled());

    // Ctrl+S: the file dialog offers the run's name; the report goes where the user says.
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("rapport.txt"));
    QString offered;
    WhenModalShown([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr) {
            dialog->reject();
            return;
        }
        offered = QFileInfo(files->selectedFiles().value(0)).fileName();
        files->selectFile(chosen);
        dialog->accept();
    });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(QFile::exists(chosen));
    QVERIFY2(offered.startsWith(QStringLiteral("rapport-performances-")), qPrintable(offered));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    const QStringList lines = report.split(QLatin1Char('\n'));
    for (const QString& expected :
         {QStringLiteral("Commande : Mesurer les performances"), QStringLiteral("Cible : ") + QString::fromStdString(drive.Path()),
          QStringLiteral("Performances : réussi"), QStringLiteral("Grille :"), QStringLiteral("Grille (CSV) :"),
          QStringLiteral("cellule,bloc_octets,profondeur,sens,etat,mo_par_s,iops,latence_moyenne_us,latence_p99_us"),
          QStringLiteral("  ") + classes[0], QStringLiteral("  ") + classes[1]})
        QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + report));
    // The text table: a line a figure, as the grid shows it.
    const QString firstCell = window.CellText(0, TGridSide::Read).replace(QLatin1Char('\n'), QStringLiteral(", "));
    QVERIFY2(lines.contains(QStringLiteral("  SEQ1M Q8, Lecture : ") + firstCell), qPrintable(report));
    // The CSV: a line a cell, its figures as numbers.
    for (int cell = 0; cell < CellCodes.size(); ++cell) {
        const QRegularExpression row(QStringLiteral("^%1,(1048576|4096),(8|1|32),(read|write),mesure,\\d+\\.\\d\\d,\\d+,[\\d.]+,[\\d.]+$")
                                         .arg(CellCodes[cell]));
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return row.match(line).hasMatch(); }),
                 qPrintable(CellCodes[cell] + QStringLiteral(" in:\n") + report));
    }
}

// A stop mid-run, however asked: the child ends within seconds and its test
// file with it; what was not measured says so.
void PerformanceWindowTest::stopMidRunLeavesNoTestFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Arrêter") << "button";
    QTest::newRow("Échap") << "escape";
    QTest::newRow("the window closed") << "close";
}

void PerformanceWindowTest::stopMidRunLeavesNoTestFile() {
    QFETCH(QString, how);
    testsupport::TmpfsMount drive(160 * MiB);
    if (!drive.Mounted()) QSKIP(qPrintable(QStringLiteral("tmpfs not mounted: ") + QString::fromStdString(drive.Why())));
    WindowFixture fixture;
    TPerformanceWindow& window = fixture.Window;
    window.SetDrive(QString::fromStdString(drive.Path()));
    window.SetSettings(64 * MiB, 3, 2);  // some 50 s to the end
    bool measuring = false;
    QStringList shown;  // what the summary said as each line came (the window takes a line first)
    connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
        measuring = measuring || line.contains("\"perf_run\"");
        if (shown.isEmpty() || shown.last() != window.SummaryLabel->text()) shown << window.SummaryLabel->text();
    });
    window.Start();
    QVERIFY(window.Running());
    QTRY_VERIFY_WITH_TIMEOUT(measuring, 30000);
    QVERIFY(!EntriesOf(drive.Path()).isEmpty());  // the test file, while it measures
    QElapsedTimer stopping;
    stopping.start();
    if (how == QLatin1String("button")) {
        QTest::mouseClick(window.StopButton, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else {
        window.close();  // returns once the child has ended
        QVERIFY(!window.Running());
        QVERIFY(!window.isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 10000);
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));

    QCOMPARE(QString::fromStdString(window.Record().result), QStringLiteral("stopped"));
    QVERIFY2(shown.contains(QStringLiteral("Écriture du fichier de test ...")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("Mesure : SEQ1M Q8, Lecture (passe 1 sur 3)")), qPrintable(shown.join('|')));
    QCOMPARE(EntriesOf(drive.Path()), QStringList());
    QCOMPARE(window.CellText(3, TGridSide::Write), QStringLiteral("non mesuré"));
    QVERIFY(window.ReportButton->isEnabled());
}

// A drive that keeps 8 Mio of what it is given reads back other data than was
// written: every read figure is flagged, no speed, and stands out; the
// writes, which a lie cannot speed up, are shown; no class is named.
void PerformanceWindowTest::counterfeitDriveFlagsItsReads() {
    testsupport::FaultFsMount drive("capacity 268435456\ncounterfeit 8388608\n");
    if (!drive.Mounted()) QSKIP(qPrintable(QStringLiteral("faultfs not mounted: ") + QString::fromStdString(drive.Why())));
    WindowFixture fixture;
    TPerformanceWindow& window = fixture.Window;
    window.SetDrive(QString::fromStdString(drive.Path()));
    window.SetSettings(32 * MiB, 1, 1);
    fixture.RunToEnd(120000);
    QVERIFY(!window.Running());

    QCOMPARE(QString::fromStdString(window.Record().result), QStringLiteral("failed"));
    for (int row = 0; row < GridRowCount; ++row) {
        const QString read = window.CellText(row, TGridSide::Read);
        QVERIFY2(read.startsWith(QStringLiteral("ÉCARTÉ\n")) && !read.contains(QStringLiteral("Mo/s")), qPrintable(read));
        const QTableWidgetItem* item = window.Grid->item(row, 0);
        QVERIFY(item->background().color() != window.Grid->item(row, 1)->background().color());
        QVERIFY(item->font().bold());
        QVERIFY2(window.CellText(row, TGridSide::Write).contains(QStringLiteral(" Mo/s\n")),
                 qPrintable(window.CellText(row, TGridSide::Write)));
    }
    QVERIFY(window.ErrorList->count() >= 4);  // a line for each flagged figure, with the place
    QVERIFY2(window.ErrorList->item(0)->text().contains(QStringLiteral("ne contiennent pas ce qui y a été écrit")),
             qPrintable(window.ErrorList->item(0)->text()));
    QVERIFY2(window.ClassesLabel->text().contains(QStringLiteral("non établie")), qPrintable(window.ClassesLabel->text()));
    QCOMPARE(EntriesOf(drive.Path()), QStringList());
    // The report and its CSV say so too.
    const std::string report = PerformanceReportText(window.Record());
    QVERIFY(report.find("seq1m_q8_read,1048576,8,read,ecarte,,,,\n") != std::string::npos);
}

// A whole device, read only: the reads measured, the writes not, nothing written.
void PerformanceWindowTest::wholeDeviceReadOnly() {
    QTemporaryDir folder;
    const std::string image = folder.filePath(QStringLiteral("device.img")).toStdString();
    {
        QFile file(QString::fromStdString(image));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * MiB));
    }
    testsupport::LoopAttachment how;
    how.directIo = true;
    how.readOnly = true;
    testsupport::LoopDrive device(image, how);
    if (!device.Attached()) QSKIP(qPrintable(QStringLiteral("no loop device: ") + QString::fromStdString(device.Why())));
    const std::int64_t writtenBefore = device.SectorsWritten();  // the counters outlive an attachment
    WindowFixture fixture;
    TPerformanceWindow& window = fixture.Window;
    window.SetDevice(QString::fromStdString(device.Device()), QStringLiteral("Fichier image — 64.00 Mo"));
    window.SetSettings(16 * MiB, 1, 1);
    QVERIFY(!window.SizeBox->isEnabled());  // the whole device is read
    fixture.RunToEnd(120000);
    QVERIFY(!window.Running());

    QCOMPARE(QString::fromStdString(window.Record().result), QStringLiteral("passed"));
    for (int row = 0; row < GridRowCount; ++row) {
        QVERIFY2(window.CellText(row, TGridSide::Read).contains(QStringLiteral(" Mo/s\n")),
                 qPrintable(window.CellText(row, TGridSide::Read)));
        QCOMPARE(window.CellText(row, TGridSide::Write), QStringLiteral("non mesuré"));
    }
    QCOMPARE(device.SectorsWritten(), writtenBefore);
    QCOMPARE(window.Record().size, 64 * MiB);  // the span the child read
}

QTEST_MAIN(PerformanceWindowTest)
#include "PerformanceWindowTest.moc"
