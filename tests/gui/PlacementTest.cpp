// Where the main window opens: at its usual place where it fits, otherwise
// inside the screen's available area, whatever the scale or the font's dpi;
// where it cannot fit the area at all, every control is still in reach.
// Each screen is a child process of this program on Qt's offscreen platform,
// with that screen's size, dpi and scale, that shows the real window and tells
// where its frame lies and which controls cannot be brought inside the screen.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <QListWidget>
#include <QMenuBar>
#include <QToolBar>

#include "shell/ProgressBar.h"
#include "shell/StatusBar.h"
#include "shell/TestForm.h"
#include "shell/WindowPlacement.h"
#include "startup/RegisterTools.h"

namespace {

const char* const ShowWindowOption = "--show-window";

// The controls of which some part cannot be brought inside the window and the
// screen's area, by scrolling where the window scrolls: none where all is in reach.
QStringList OutOfReach(TTestForm& form, const QRect& area) {
    auto* scroll = form.findChild<QScrollArea*>();
    QWidget* view = scroll != nullptr ? scroll->viewport() : &form;
    const QList<QWidget*> controls{form.ActionMainMenuBar, form.ActionToolBar, form.ProgressBarFile,
                                   form.ListBoxErreur, form.StatusBar};
    QStringList out;
    for (QWidget* control : controls) {
        const QRect whole = control->rect().adjusted(0, 0, -1, -1);
        for (const QPoint& corner : {whole.topLeft(), whole.bottomRight()}) {
            if (scroll != nullptr) {
                const QPoint there = control->mapTo(scroll->widget(), corner);
                scroll->ensureVisible(there.x(), there.y(), 1, 1);  // with no margin, it stops a pixel short
            }
            QCoreApplication::processEvents();
            const QPoint global = control->mapToGlobal(corner);
            if (!view->rect().contains(view->mapFromGlobal(global)) || !area.contains(global)) {
                out << control->objectName();
                break;
            }
        }
    }
    return out;
}

// The child: shows the window as start-up does, prints its frame and the screen's
// available area, then on a line of their own the controls out of reach.
int ShowWindow(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TTestForm form;
    RegisterTools(form);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    const QRect frame = form.frameGeometry();
    const QRect area = form.screen()->availableGeometry();
    QTextStream(stdout) << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << ' '
                        << area.x() << ' ' << area.y() << ' ' << area.width() << ' ' << area.height() << '\n'
                        << OutOfReach(form, area).join(QLatin1Char(' ')) << '\n';
    return 0;
}

struct TShown {
    QRect Frame, Area;
};

}  // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void positionInside_data();
    void positionInside();
    void scrolledSizeInside_data();
    void scrolledSizeInside();
    void windowOpensInsideTheScreen_data();
    void windowOpensInsideTheScreen();
};

void PlacementTest::positionInside_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");
    // A frame of 636x450: the window's 632x446 and a border of 2.
    QTest::newRow("fits at its place") << QRect(0, 0, 1280, 800) << QPoint(247, 179);
    QTest::newRow("exactly fits at its place") << QRect(0, 0, 247 + 636, 179 + 450) << QPoint(247, 179);
    QTest::newRow("bottom off: moved up") << QRect(0, 0, 960, 540) << QPoint(247, 90);
    QTest::newRow("right side off: moved left") << QRect(0, 0, 800, 800) << QPoint(164, 179);
    QTest::newRow("taller than the area: at its top") << QRect(0, 0, 640, 400) << QPoint(4, 0);
    QTest::newRow("larger than the area: at its top-left") << QRect(0, 0, 600, 400) << QPoint(0, 0);
    QTest::newRow("panel above and at the left") << QRect(48, 32, 1232, 768) << QPoint(247, 179);
    QTest::newRow("panel above, small area") << QRect(0, 32, 600, 368) << QPoint(0, 32);
    QTest::newRow("second screen, left of the first") << QRect(-1024, 0, 1024, 768) << QPoint(-636, 179);
}

void PlacementTest::positionInside() {
    QFETCH(QRect, area);
    QFETCH(QPoint, expected);
    QCOMPARE(PositionInside(area, QSize(636, 450), QPoint(247, 179)), expected);
}

void PlacementTest::scrolledSizeInside_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("expected");
    // The content is 632x446, a scroll bar 15 thick.
    QTest::newRow("fits: its own size") << QSize(800, 600) << QSize(632, 446);
    QTest::newRow("exactly fits") << QSize(632, 446) << QSize(632, 446);
    QTest::newRow("too tall: a bar at the right") << QSize(800, 400) << QSize(647, 400);
    QTest::newRow("too tall, and the bar makes it too wide") << QSize(640, 400) << QSize(640, 400);
    QTest::newRow("too wide: a bar at the bottom") << QSize(600, 600) << QSize(600, 461);
    QTest::newRow("too wide, and the bar makes it too tall") << QSize(600, 450) << QSize(600, 450);
    QTest::newRow("both") << QSize(300, 200) << QSize(300, 200);
}

void PlacementTest::scrolledSizeInside() {
    QFETCH(QSize, room);
    QFETCH(QSize, expected);
    QCOMPARE(ScrolledSizeInside(room, QSize(632, 446), 15), expected);
}

void PlacementTest::windowOpensInsideTheScreen_data() {
    QTest::addColumn<QSize>("screen");  // in the screen's pixels
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("scale");  // QT_SCALE_FACTOR, none if empty
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("usual screen") << QSize(1280, 800) << 96 << QString() << QPoint(247, 179);
    QTest::newRow("scale 2 on a full HD screen") << QSize(1920, 1080) << 96 << QStringLiteral("2") << QPoint(247, 92);
    // Larger than the area: it takes the whole area, and its controls scroll.
    QTest::newRow("scale 2 on a smaller screen") << QSize(1280, 800) << 96 << QStringLiteral("2") << QPoint(0, 0);
    QTest::newRow("144 dpi font") << QSize(1366, 768) << 144 << QString() << QPoint(247, 64);
}

void PlacementTest::windowOpensInsideTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(int, dpi);
    QFETCH(QString, scale);
    QFETCH(QPoint, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Named from the child's working folder: a drive letter's colon would end Qt's platform option.
    const QString config = QStringLiteral("screens.json");
    QFile file(folder.filePath(config));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0,
        "width": %1, "height": %2, "logicalDpi": %3, "logicalBaseDpi": 96}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .arg(dpi)
                   .toUtf8());
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    if (scale.isEmpty())
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder.path());
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ShowWindowOption)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // A Windows child ends its lines with "\r\n".
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);  // and the empty rest after the last line's end
    const QStringList numbers = lines[0].split(QLatin1Char(' '));
    QCOMPARE(numbers.size(), 8);
    const TShown shown{QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()),
                       QRect(numbers[4].toInt(), numbers[5].toInt(), numbers[6].toInt(), numbers[7].toInt())};
    const QString facts = QStringLiteral("frame %1,%2 %3x%4 in the area %5,%6 %7x%8")
                              .arg(shown.Frame.x())
                              .arg(shown.Frame.y())
                              .arg(shown.Frame.width())
                              .arg(shown.Frame.height())
                              .arg(shown.Area.x())
                              .arg(shown.Area.y())
                              .arg(shown.Area.width())
                              .arg(shown.Area.height());
    const bool fits = shown.Frame.width() <= shown.Area.width() && shown.Frame.height() <= shown.Area.height();
    if (fits) QVERIFY2(shown.Area.contains(shown.Frame), qPrintable(facts));
    QVERIFY2(shown.Frame.topLeft() == expected, qPrintable(facts));
    QVERIFY2(shown.Area.contains(shown.Frame), qPrintable(facts));  // never larger than the area
    QCOMPARE(lines[1], QString());  // no control out of reach
}

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], ShowWindowOption) == 0) return ShowWindow(argc, argv);
    QApplication application(argc, argv);
    PlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlacementTest.moc"
