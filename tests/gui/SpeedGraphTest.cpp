// The graph of the speeds: drawn where the speeds are, in two colours, on a
// light and a dark ground; its window opened by Ctrl+G beside an unchanged
// main window, named for a screen reader, live during a real test; and the
// picture and the series saved beside the report.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QtTest>
#include <vector>

#include "GuiTestSupport.h"
#include "engine/speed/SpeedSeries.h"
#include "shell/ReportText.h"
#include "shell/SpeedChart.h"
#include "speedgraph/SpeedGraphWindow.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

constexpr std::int64_t Second = 1'000'000'000;

QPalette LightPalette() { return QApplication::style()->standardPalette(); }
QPalette DarkPalette() { return QPalette(QColor(49, 54, 59)); }

// The topmost pixel of `colour` in column `x` below `fromY`; -1 if none.
int TopOf(const QImage& image, int x, QColor colour, int fromY) {
    for (int y = fromY; y < image.height(); ++y)
        if (image.pixelColor(x, y) == colour) return y;
    return -1;
}

int CountOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// The widgets of the main window itself, its own windows left out.
QStringList MainWindowWidgets(QWidget& form) {
    QStringList names;
    for (QWidget* child : form.findChildren<QWidget*>()) {
        if (child->window() != &form) continue;
        names << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(':') + child->objectName();
    }
    names.sort();
    return names;
}

QStringList CsvLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The rows of one step follow one another from 0 to `bytes`; their count.
int ExpectRowsCover(const QStringList& rows, const QString& step, qint64 bytes) {
    qint64 from = 0;
    int count = 0;
    for (const QString& row : rows) {
        const QStringList cells = row.split(QLatin1Char(','));
        if (cells.size() != 5 || cells[0] != step) continue;
        if (cells[1].toLongLong() != from) return -1;
        from = cells[2].toLongLong();
        if (cells[3].toDouble() <= 0 || cells[4].toLongLong() <= 0) return -1;
        ++count;
    }
    return from == bytes ? count : -1;
}

}  // namespace

class SpeedGraphTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chartShowsTheDipWhereItLies_data();
    void chartShowsTheDipWhereItLies();
    void ctrlGOpensTheGraphBesideAnUnchangedMainWindow();
    void liveDuringATestThenSavedBesideTheReport();
};

void SpeedGraphTest::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void SpeedGraphTest::chartShowsTheDipWhereItLies_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << LightPalette() << false;
    QTest::newRow("dark") << DarkPalette() << true;
}

void SpeedGraphTest::chartShowsTheDipWhereItLies() {
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    // 100 intervals of 2 MiB: written at 20 MiB/s but for a slow region from
    // the 60th to the 70th (2 MiB/s), read back at 30 MiB/s.
    engine::TTestSpeeds speeds;
    constexpr std::int64_t Step = 2 * 1024 * 1024;
    for (std::int64_t i = 0; i < 100; ++i) {
        const bool slow = i >= 60 && i < 70;
        speeds.Add({engine::TStep::CreatingTempFile, i * Step, (i + 1) * Step, slow ? Second : Second / 10});
        speeds.Add({engine::TStep::TestingTempFile, i * Step, (i + 1) * Step, Second / 15});
    }
    QImage image(900, 320, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintSpeedChart(painter, image.rect(), speeds, QStringLiteral("Test de l'espace libre"), palette);
    }
    const QColor write = WriteSpeedColour(palette);
    const QColor read = ReadSpeedColour(palette);
    QVERIFY(write != read);
    QVERIFY2(CountOf(image, write) > 200, "the writes are drawn");
    QVERIFY2(CountOf(image, read) > 200, "the reads are drawn");
    QCOMPARE(image.pixelColor(2, image.height() - 2).lightness() < 100, dark);  // the theme's own ground

    // The plot's width, from the write line's first and last columns (below the legend's row).
    const int below = image.height() / 8;
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (TopOf(image, x, write, below) < 0) continue;
        if (left < 0) left = x;
        right = x;
    }
    QVERIFY(left >= 0 && right - left > image.width() / 2);
    const auto column = [&](double at) { return left + static_cast<int>(at * (right - left)); };
    const int before = TopOf(image, column(0.30), write, below);
    const int justBefore = TopOf(image, column(0.57), write, below);
    const int inDip = TopOf(image, column(0.65), write, below);
    const int after = TopOf(image, column(0.85), write, below);
    QVERIFY(before > 0 && justBefore > 0 && inDip > 0 && after > 0);
    const QString tops = QStringLiteral("tops: %1 %2 dip %3 %4").arg(before).arg(justBefore).arg(inDip).arg(after);
    QVERIFY2(inDip > before + 100, qPrintable(tops));  // lower on the screen: slower
    QVERIFY2(inDip > justBefore + 100 && inDip > after + 100, qPrintable(tops));
    QVERIFY2(std::abs(before - after) <= 1 && std::abs(before - justBefore) <= 1, qPrintable(tops));
    // The reads, faster throughout, stand above the writes and have no dip.
    const int readTop = TopOf(image, column(0.65), read, below);
    QVERIFY2(readTop > 0 && readTop < before && std::abs(readTop - TopOf(image, column(0.30), read, below)) <= 1,
             qPrintable(tops));
}

void SpeedGraphTest::ctrlGOpensTheGraphBesideAnUnchangedMainWindow() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    const QList<QAction*> menus = form.ActionMainMenuBar->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[1]->text(), QStringLiteral("Affic&hage"));  // between "&Fichier" and "&Aide"
    QCOMPARE(menus[1]->menu()->actions(), QList<QAction*>{fixture.Tools.SpeedGraph.Action});
    QCOMPARE(fixture.Tools.SpeedGraph.Action->text(), QStringLiteral("&Graphique du débit"));
    QCOMPARE(fixture.Tools.SpeedGraph.Action->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList widgetsBefore = MainWindowWidgets(form);
    const QSize sizeBefore = form.size();
    QVERIFY(form.findChild<TSpeedGraphWindow*>() == nullptr);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    auto* graph = form.findChild<TSpeedGraphWindow*>();
    QVERIFY(graph != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(graph));
    QVERIFY(graph->isWindow());
    QCOMPARE(graph->windowTitle(), QStringLiteral("Graphique du débit"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(graph);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Graphique du débit"));
    // Its figures as text, read out with the graph.
    QCOMPARE(graph->Figures->text(), QStringLiteral("Aucun débit mesuré pour l'instant."));
    QCOMPARE(graph->Chart->accessibleDescription(), graph->Figures->text());
    QVERIFY(!graph->Chart->accessibleName().isEmpty());

    // The main window has not changed; the command again shows the same window.
    QCOMPARE(MainWindowWidgets(form), widgetsBefore);
    QCOMPARE(form.size(), sizeBefore);
    graph->hide();
    fixture.Tools.SpeedGraph.Action->trigger();
    QCOMPARE(form.findChildren<TSpeedGraphWindow*>().size(), 1);
    QVERIFY(graph->isVisible());
}

void SpeedGraphTest::liveDuringATestThenSavedBesideTheReport() {
    testsupport::TmpfsMount mount(8 * Block);
    if (!mount.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount.Why())));
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    auto* graph = static_cast<TSpeedGraphWindow*>(fixture.Tools.SpeedGraph.ShowGraph());
    QVERIFY(QTest::qWaitForWindowExposed(graph));

    // Each block of the fill takes 0.6 s (the engine waits for the free space):
    // an interval closes every second block, and the graph shows the first
    // ones while the test still runs.
    bool seenLive = false;
    bool seenRunning = false;
    fixture.Services.FreeSpaceHook = [&](const std::string&, std::int64_t real) {
        QTest::qWait(600);
        seenLive = seenLive || graph->Figures->text().startsWith(QStringLiteral("Vitesse d'écriture : min "));
        seenRunning = seenRunning || graph->Chart->accessibleDescription().startsWith(
                                         QStringLiteral("Test de l'espace libre — en cours\n"));
        return real;
    };
    form.TestFreeSpace(mount.Path());
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
    QVERIFY2(seenRunning, "the graph says the test runs");
    QVERIFY2(seenLive, "the graph shows the speeds while the test runs");
    QTRY_VERIFY(graph->Figures->text().contains(QStringLiteral("Vitesse de lecture : min ")));
    const QStringList figures = graph->Figures->text().split(QLatin1Char('\n'));
    QCOMPARE(figures.size(), 3);
    QVERIFY2(figures[2].startsWith(QStringLiteral("Écriture soutenue minimale : ")), qPrintable(figures[2]));
    QTRY_VERIFY(!graph->Chart->accessibleDescription().contains(QStringLiteral("en cours")));

    // The report, then the graph and the series under its name.
    testsupport::TempDir folder;
    const QString report = QString::fromStdString(folder / "essai.txt");
    QVERIFY(form.SaveReportTo(report));
    QCOMPARE(FilesIn(folder.Path()), (QStringList{"essai.csv", "essai.png", "essai.txt"}));
    const std::string text = ReportText(form.RunLog().Record());
    QVERIFY(QString::fromStdString(text).contains(QStringLiteral("\n  ") + figures[0] + QStringLiteral("\n")));
    QVERIFY(QString::fromStdString(text).contains(QStringLiteral("\n  ") + figures[2] + QStringLiteral("\n")));

    const QImage picture(QString::fromStdString(folder / "essai.png"));
    QCOMPARE(picture.size(), QSize(800, 360));
    QVERIFY(CountOf(picture, WriteSpeedColour(form.palette())) > 50);
    QVERIFY(CountOf(picture, ReadSpeedColour(form.palette())) > 50);

    const QStringList csv = CsvLines(QString::fromStdString(folder / "essai.csv"));
    QVERIFY(!csv.isEmpty());
    QCOMPARE(csv[0], QStringLiteral("step,from,to,seconds,bytes_per_second"));
    const qint64 written = form.LastTempFileSize();
    QVERIFY(written >= 4 * Block);
    const int fillRows = ExpectRowsCover(csv, QStringLiteral("fill"), written);
    QVERIFY2(fillRows >= 2, qPrintable(csv.join(QLatin1Char('|'))));
    QVERIFY2(ExpectRowsCover(csv, QStringLiteral("read_back"), written) >= 1, qPrintable(csv.join(QLatin1Char('|'))));
    QCOMPARE(csv.size(), 1 + fillRows + ExpectRowsCover(csv, QStringLiteral("read_back"), written));
}

QTEST_MAIN(SpeedGraphTest)
#include "SpeedGraphTest.moc"
