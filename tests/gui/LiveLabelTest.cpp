// A label changed at every block: its text is always exact, its painting is
// held back to one repaint per frame interval and never lost.
#include <QTest>

#include "shell/LiveLabel.h"

class LiveLabelTest : public QObject {
    Q_OBJECT
private slots:
    void textIsExactAndPaintingCatchesUp();
    void flushPaintsAtOnce();
};

void LiveLabelTest::textIsExactAndPaintingCatchesUp() {
    TLiveLabel label;
    label.SetCaption(QStringLiteral("1"));
    QCOMPARE(label.text(), QStringLiteral("1"));
    QVERIFY(label.updatesEnabled());  // the first change is painted at once
    label.SetCaption(QStringLiteral("2"));
    label.SetCaption(QStringLiteral("3"));
    QCOMPARE(label.text(), QStringLiteral("3"));  // exact, though not painted yet
    QVERIFY(!label.updatesEnabled());
    QTRY_VERIFY(label.updatesEnabled());  // painted within a frame interval, without a further change
    QCOMPARE(label.text(), QStringLiteral("3"));
}

void LiveLabelTest::flushPaintsAtOnce() {
    TLiveLabel label;
    label.SetCaption(QStringLiteral("a"));
    label.SetCaption(QStringLiteral("b"));
    QVERIFY(!label.updatesEnabled());
    label.Flush();
    QVERIFY(label.updatesEnabled());
    QCOMPARE(label.text(), QStringLiteral("b"));
}

QTEST_MAIN(LiveLabelTest)
#include "LiveLabelTest.moc"
