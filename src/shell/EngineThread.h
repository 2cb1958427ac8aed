#pragma once
// Runs a test's engine on a thread of its own, so that the window paints and
// answers (menus, Échap, the time panel, closing) whatever the engine does,
// even while a read hangs on a failing medium. The engine's events wait in a
// queue and reach the window's own handlers on the window's thread, in the
// order the engine gave them, in batches at most once a frame; Run returns
// once the test has ended and every event has been shown, running the event
// loop meanwhile, as a modal dialog does. The speed of every interval of the
// test (engine::TSpeedMeter) comes among them. Each event carries the tick
// count of the moment the engine told it, read on the engine's thread as the
// command line reads its clock: the window's durations and rates come from
// it, never from when a batch happened to reach the window.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/TestObserver.h"

class QEventLoop;

class TEngineThread : public QObject {
    Q_OBJECT
public:
    using TTest = std::function<void(engine::TTestObserver&)>;

    // `window` receives the events, on the window's thread; its StopRequested
    // is asked from the engine's thread, so it must be safe to ask from there.
    // `afterBatch` runs after each batch, before the window paints it. `tickCount`
    // is read on the engine's thread at each event; it must be safe to read from there.
    TEngineThread(engine::TTestObserver& window, std::function<void()> afterBatch,
                  std::function<std::uint32_t()> tickCount);
    ~TEngineThread() override;
    TEngineThread(const TEngineThread&) = delete;
    TEngineThread& operator=(const TEngineThread&) = delete;

    // Runs `test` on a new thread, reporting to a queue; returns once it has
    // ended and its events are delivered. Raises what the test raised, and
    // platform::Exception "Erreur de création de thread : ..." when no thread
    // can be made.
    void Run(const TTest& test);
    // Delivers the events queued so far, at once (window's thread).
    void DeliverPending();
    // Paced by the window: the engine waits after each event until the window
    // has shown it and let its event loop run once, as when both shared one
    // thread. For tests that act at a given moment of a test; off by default.
    void SetLockstep(bool lockstep) { FLockstep = lockstep; }
    // While the window's handler of an event runs: the tick count when the
    // engine told that event; none outside a delivery (window's thread).
    std::optional<std::uint32_t> EventTick() const { return FEventTick; }
    // The tick count when the test of the last Run returned; none before, or
    // when it could not start (window's thread).
    std::optional<std::uint32_t> EndTick() const { return FEndTick; }

    // Events held at most: a window that falls behind holds the engine back
    // rather than let the queue grow without bound.
    static constexpr std::size_t MostQueued = 65536;

protected:
    // The engine's thread wakes the window's: there are events to deliver.
    void customEvent(QEvent* event) override;

private:
    class TQueuingObserver;
    struct TStampedEvent {
        engine::TTestEvent event;
        std::uint32_t tick;  // when the engine told it
    };

    // Engine's thread: queues a copy of one event, or the test's end (none); wakes the
    // window when the queue was empty.
    void Post(const engine::TTestEvent* event);
    // Window's thread: the queue has events; delivers them now or at the next frame.
    void OnWake();

    engine::TTestObserver& FWindow;
    std::function<void()> FAfterBatch;
    std::function<std::uint32_t()> FTickCount;
    std::mutex FLock;
    std::condition_variable FRoom;  // the engine waits for the window to catch up
    std::vector<TStampedEvent> FQueue;
    bool FWakePosted = false;
    bool FEnded = false;  // the test returned: its events are all queued
    std::uint32_t FEndStamp = 0;  // ... at this tick
    std::uint64_t FPosted = 0;     // events queued since the test began
    std::uint64_t FDelivered = 0;  // ... and delivered
    std::atomic<bool> FLockstep{false};
    std::exception_ptr FFailure;
    QEventLoop* FLoop = nullptr;
    QTimer FNextFrame;
    qint64 FLastDelivery = -1;  // ms of the monotonic clock
    std::optional<std::uint32_t> FEventTick;  // of the event being delivered
    std::optional<std::uint32_t> FEndTick;
};
