// The progress bar adapter: exact positions, clamping, and a painted part that
// follows the position to the pixel.
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "shell/ProgressBar.h"

class ProgressBarTest : public QObject {
    Q_OBJECT
private slots:
    void paintedValueFollowsThePositionToThePixel();
    void positionStaysWithinTheMaximum();
    void filledPartMatchesTheShare();
    void paintsWithTheNextEventPassOnce();
};

void ProgressBarTest::paintedValueFollowsThePositionToThePixel() {
    TProgressBar bar;
    bar.setGeometry(0, 0, 569, 17);
    bar.SetMax(1000000);
    bar.SetPosition(1);  // less than a pixel: nothing to repaint
    QCOMPARE(bar.Position(), 1);
    QCOMPARE(bar.value(), 0);
    bar.SetPosition(1758);  // 1758 * 569 / 1000000 = 1 pixel
    QCOMPARE(bar.value(), 1758);
    bar.SetPosition(1759);
    QCOMPARE(bar.value(), 1758);
    bar.SetPosition(1000000);  // both ends are always shown exactly
    QCOMPARE(bar.value(), 1000000);
    bar.SetPosition(0);
    QCOMPARE(bar.value(), 0);
}

void ProgressBarTest::positionStaysWithinTheMaximum() {
    TProgressBar bar;
    bar.SetMax(10);
    bar.SetPosition(11);
    QCOMPARE(bar.Position(), 10);
    bar.SetMax(5);  // a smaller maximum pulls the position with it
    QCOMPARE(bar.Position(), 5);
    QCOMPARE(bar.value(), 5);
    bar.SetMax(-1);  // an unknown size: an empty bar, never a busy indicator
    QCOMPARE(bar.Max(), 0);
    QCOMPARE(bar.Position(), 0);
    QCOMPARE(bar.maximum(), 1);
    bar.SetMax(5000000000LL);
    QCOMPARE(bar.Max(), 2147483647);
}

void ProgressBarTest::filledPartMatchesTheShare() {
    TProgressBar bar;
    bar.setGeometry(0, 0, 102, 10);  // 100 pixels inside the frame
    bar.SetMax(4);
    bar.SetPosition(1);
    const QImage image = bar.grab().toImage();
    const QRgb filled = bar.palette().color(QPalette::Highlight).rgb();
    int filledPixels = 0;
    for (int x = 0; x < image.width(); ++x) filledPixels += image.pixel(x, 5) == filled ? 1 : 0;
    QCOMPARE(filledPixels, 25);
}


namespace {

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

void ProgressBarTest::paintsWithTheNextEventPassOnce() {
    // A test moves its bars thousands of times a second: a move paints nothing
    // by itself; the window's next event pass paints the last state once.
    TProgressBar bar;
    bar.setGeometry(0, 0, 569, 17);
    bar.SetMax(1000);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    TPaintCounter counter;
    bar.installEventFilter(&counter);
    for (int position : {100, 200, 300, 1000, 0, 500}) bar.SetPosition(position);
    bar.SetMax(300);  // below the value: QProgressBar itself would reset and paint
    QCOMPARE(counter.paints, 0);
    QCOMPARE(bar.value(), 300);
    QTRY_COMPARE(counter.paints, 1);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
}

QTEST_MAIN(ProgressBarTest)
#include "ProgressBarTest.moc"
