// The window's queue between the engine's thread and the window: every kind of
// event the engine tells reaches the window's handler, in order, through the
// speed meter and the queue, whatever the kind.
#include <QTest>

#include "shell/EngineThread.h"
#include "support/EveryEvent.h"

class EngineThreadTest : public QObject {
    Q_OBJECT
private slots:
    void everyKindOfEventReachesTheWindow();
};

void EngineThreadTest::everyKindOfEventReachesTheWindow() {
    testsupport::TKindsSeen window;
    std::uint32_t ticks = 0;
    TEngineThread thread(window, {}, [&ticks] { return ++ticks; });
    thread.Run([](engine::TTestObserver& engine) {
        for (const engine::TTestEvent& event : testsupport::OneEventOfEachKind()) engine.Notify(event);
    });
    QVERIFY2(testsupport::EveryKindInOrder(window.kinds),
             qPrintable(QStringLiteral("%1 events reached the window").arg(window.kinds.size())));
}

QTEST_MAIN(EngineThreadTest)
#include "EngineThreadTest.moc"
