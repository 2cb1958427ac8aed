#include "shell/EngineThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/ExceptionText.h"
#include "engine/speed/SpeedMeter.h"
#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "shell/LiveLabel.h"

namespace {

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The engine's side: every event, whatever it is, copied into the window's queue.
class TEngineThread::TQueuingObserver : public engine::TTestObserver {
public:
    explicit TQueuingObserver(TEngineThread& owner) : FOwner(owner) {}

    bool StopRequested() const override { return FOwner.FWindow.StopRequested(); }
    void Notify(const engine::TTestEvent& event) override { FOwner.Post(&event); }

private:
    TEngineThread& FOwner;
};

TEngineThread::TEngineThread(engine::TTestObserver& window, std::function<void()> afterBatch,
                             std::function<std::uint32_t()> tickCount)
    : FWindow(window), FAfterBatch(std::move(afterBatch)), FTickCount(std::move(tickCount)) {
    FNextFrame.setSingleShot(true);
    connect(&FNextFrame, &QTimer::timeout, this, &TEngineThread::DeliverPending);
}

TEngineThread::~TEngineThread() = default;

void TEngineThread::Run(const TTest& test) {
    {
        std::lock_guard lock(FLock);
        FQueue.clear();
        FWakePosted = false;
        FEnded = false;
        FFailure = nullptr;
        FPosted = FDelivered = 0;
    }
    FEndTick.reset();
    TQueuingObserver queue(*this);
    // Measured on the engine's thread, where the events happen, not where they are shown.
    engine::TSpeedMeter meter(queue);
    std::thread engine;
    try {
        engine = std::thread([this, &meter, &test] {
            try {
                test(meter);
            } catch (...) {
                std::lock_guard lock(FLock);
                FFailure = std::current_exception();
            }
            // The end is an event too: the window learns of it after every other.
            Post(nullptr);
        });
    } catch (const std::system_error& error) {
        throw platform::Exception(
            platform::FormatText(platform::texts::ThreadCreateError, {engine::SystemErrorText(error)}));
    }
    QEventLoop loop;
    FLoop = &loop;
    loop.exec();
    FLoop = nullptr;
    engine.join();
    FNextFrame.stop();
    DeliverPending();  // nothing is left, but a failure is taken once the thread is gone
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void TEngineThread::Post(const engine::TTestEvent* event) {
    // The moment it happened, before any wait for room in the queue.
    const std::uint32_t tick = FTickCount();
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [this] { return FQueue.size() < MostQueued; });
    if (!event) {
        FEnded = true;
        FEndStamp = tick;
    } else {
        FQueue.push_back({*event, tick});
        ++FPosted;
    }
    if (!FWakePosted) {
        FWakePosted = true;
        // A plain event that carries nothing: what it stands for waits in the
        // queue, behind the lock (which ThreadSanitizer sees; it does not see inside Qt).
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    if (FLockstep && !FEnded) {
        const std::uint64_t mine = FPosted;
        FRoom.wait(lock, [this, mine] { return FDelivered >= mine; });
    }
}

void TEngineThread::customEvent(QEvent*) { OnWake(); }

void TEngineThread::OnWake() {
    bool ended = false;
    {
        std::lock_guard lock(FLock);
        ended = FEnded;
    }
    // A frame's events at once: the window paints between two batches, never within one.
    const qint64 sinceLast = NowMs() - FLastDelivery;
    if (!ended && !FLockstep && FLastDelivery >= 0 && sinceLast < TLiveLabel::FrameIntervalMs) {
        if (!FNextFrame.isActive()) FNextFrame.start(static_cast<int>(TLiveLabel::FrameIntervalMs - sinceLast));
        return;
    }
    DeliverPending();
}

void TEngineThread::DeliverPending() {
    std::vector<TStampedEvent> batch;
    bool ended = false;
    std::uint32_t endStamp = 0;
    std::uint64_t posted = 0;
    {
        std::lock_guard lock(FLock);
        batch.swap(FQueue);
        FWakePosted = false;
        ended = FEnded;
        endStamp = FEndStamp;
        posted = FPosted;
    }
    if (!FLockstep) FRoom.notify_all();  // room in the queue again
    FLastDelivery = NowMs();
    for (TStampedEvent& stamped : batch) {
        // A handler may deliver what came since (a nested event loop): its own stamp is kept.
        const std::optional<std::uint32_t> outer = std::exchange(FEventTick, stamped.tick);
        FWindow.Notify(stamped.event);
        FEventTick = outer;
    }
    if (ended) FEndTick = endStamp;
    if (!batch.empty() && FAfterBatch) FAfterBatch();
    if (FLockstep && !batch.empty()) {
        // The pass the engine waits for: what the window does between two blocks.
        QCoreApplication::processEvents();
        {
            std::lock_guard lock(FLock);
            FDelivered = posted;
        }
        FRoom.notify_all();
    }
    if (ended && FLoop != nullptr) FLoop->quit();
}
