/*
 * Runs a loop over completions. Go makes the slots ready, sends the first `depth` of them and
 * reaps until nothing is in flight. For a request that succeeded, Ended sends the next ready slot,
 * checks the data just read, then makes the freed slot ready, so that what is sent is balanced by
 * what is readied. Stop only sets a flag: sending ceases and the loop drains what is in flight,
 * except when the device has stopped answering.
 */
#include "engine/performance/QueuedRun.h"

#include <vector>

#include "platform/QueuedIo.h"
#include "utils/Mix64.h"

namespace engine {

namespace {

// Big requests go out one by one as soon as they are ready; small ones in a batch, one call for all.
constexpr std::int64_t SentAloneFrom = 64 * 1024;
// How often a run looks at the stop request while requests keep ending.
constexpr std::int64_t StopLookNanoseconds = 1'000'000;
constexpr int ReapWaitMs = 100;

}  // namespace

// The division drops a last partial block: a span of 3.5 MiB in 1 MiB blocks gives 3 places, at 0,
// 1 and 2 MiB. The span must hold at least one block, or the random draw divides by zero.
TOffsets::TOffsets(bool sequential, std::int64_t blockBytes, std::int64_t span, std::uint64_t seed)
    : FSequential(sequential), FBlock(blockBytes), FBlocks(span / blockBytes), FState(seed) {}

std::int64_t TOffsets::Next() {
    if (FSequential) {
        const std::int64_t offset = FNext * FBlock;
        FNext = FNext + 1 == FBlocks ? 0 : FNext + 1;
        return offset;
    }
    const std::uint64_t draw = utils::Mix64(FState += utils::GoldenStep);
    return static_cast<std::int64_t>(draw % static_cast<std::uint64_t>(FBlocks)) * FBlock;
}

namespace {

class TRun {
public:
    TRun(platform::TIoQueue& queue, const TRunPlan& plan, TOffsets& offsets, const TRunHooks& hooks)
        : FQueue(queue), FPlan(plan), FOffsets(offsets), FHooks(hooks),
          FSlots(static_cast<std::size_t>(queue.Depth())) {}

    TRunResult Go() {
        for (int slot = 0; slot < FQueue.Depth(); ++slot) MakeReady(slot);
        // The buffers are filled and stamped before the clock is read, so that this work is not
        // timed.
        FStart = FHooks.clock();
        FLastEnd = FLastAnswer = FLastStopLook = FStart;
        for (int i = 0; i < FPlan.depth && MoreToSend(FStart); ++i) SendReady();
        FlushSent();
        std::vector<platform::TQueuedCompletion> ended;
        while (FQueue.InFlight() > 0) {
            const int count = FQueue.Reap(ended, ReapWaitMs);
            const std::int64_t now = FHooks.clock();
            if (now - FLastStopLook >= StopLookNanoseconds) {
                FLastStopLook = now;
                if (!FStopping && FHooks.stopRequested()) Stop(TRunEnd::Stopped);
            }
            if (count == 0) {
                // Counted from the last completion, a failed one included, or from the start if
                // there was none.
                if (now - FLastAnswer >= FHooks.patienceNanoseconds) {
                    Stop(TRunEnd::NoAnswer);
                    break;  // what is still in flight is the queue's to cancel
                }
                continue;
            }
            FLastAnswer = now;
            for (const platform::TQueuedCompletion& done : ended) Ended(done, now);
            FlushSent();
            if (FHooks.progress) FHooks.progress(FResult.bytes);
        }
        // Failures do not move FLastEnd, so this is 0 when no request succeeded.
        FResult.nanoseconds = FLastEnd - FStart;
        return std::move(FResult);
    }

private:
    struct TSlot {
        std::int64_t offset = 0;
        std::int64_t sentAt = 0;
    };

    bool MoreToSend(std::int64_t now) const {
        if (FStopping) return false;
        if (FPlan.requests >= 0) return FSent < FPlan.requests;
        return now - FStart < FPlan.nanoseconds;
    }

    void MakeReady(int slot) {
        TSlot& state = FSlots[static_cast<std::size_t>(slot)];
        state.offset = FOffsets.Next();
        if (FPlan.write) FPlan.stamp->Stamp(FQueue.Buffer(slot), FPlan.blockBytes, state.offset);
        FReady.push_back(slot);
    }

    void SendReady() {
        const int slot = FReady.front();
        FReady.erase(FReady.begin());
        FQueue.Prepare(slot, FSlots[static_cast<std::size_t>(slot)].offset, FPlan.blockBytes, FPlan.write);
        FUnsent.push_back(slot);
        ++FSent;
        if (FPlan.blockBytes >= SentAloneFrom) FlushSent();
    }

    // The whole batch gets one time, taken after Send returns, so the latencies leave out the call
    // itself. A slot must pass here before its completion is reaped, which is why Go flushes ahead
    // of the next Reap.
    void FlushSent() {
        if (FUnsent.empty()) return;
        FQueue.Send();
        const std::int64_t now = FHooks.clock();
        for (const int slot : FUnsent) FSlots[static_cast<std::size_t>(slot)].sentAt = now;
        FUnsent.clear();
    }

    void Stop(TRunEnd end) {
        // The first failure is kept over later ones and replaces a stop already noted; a stop
        // never hides a failure.
        if (FResult.end == TRunEnd::Done || FResult.end == TRunEnd::Stopped) FResult.end = end;
        FStopping = true;
    }

    void Ended(const platform::TQueuedCompletion& done, std::int64_t now) {
        // Stays valid through SendReady: this slot is not in FReady yet, so its offset and buffer
        // are untouched until MakeReady below.
        const TSlot& slot = FSlots[static_cast<std::size_t>(done.slot)];
        if (done.error != 0 || done.bytes < FPlan.blockBytes) {
            if (FResult.errorOffset < 0) {
                FResult.errorOffset = slot.offset;
                FResult.error = done.error;
                if (done.error == 0) FResult.shortBytes = done.bytes;
            }
            Stop(done.deviceGone ? TRunEnd::DeviceGone : TRunEnd::Failed);
            return;
        }
        FResult.bytes += FPlan.blockBytes;
        ++FResult.operations;
        FResult.latencies.Add(now - slot.sentAt);
        FLastEnd = now;
        // The next request goes out before this one's data is looked at.
        if (MoreToSend(now)) SendReady();
        if (FPlan.checkReads && !FPlan.write) Check(done.slot, slot.offset);
        MakeReady(done.slot);
    }

    void Check(int slot, std::int64_t offset) {
        const std::uint8_t* bytes = FQueue.Buffer(slot);
        for (std::int64_t at = 0; at < FPlan.blockBytes; at += SectorSize) {
            if (FPlan.stamp->Holds(bytes + at, offset + at)) continue;
            if (FResult.wrongSectors++ == 0) {
                FResult.firstWrongOffset = offset + at;
                FResult.firstWrongHolds = FPlan.stamp->StampedOffset(bytes + at);
            }
        }
    }

    platform::TIoQueue& FQueue;
    const TRunPlan& FPlan;
    TOffsets& FOffsets;
    const TRunHooks& FHooks;
    std::vector<TSlot> FSlots;
    std::vector<int> FReady;
    std::vector<int> FUnsent;
    TRunResult FResult;
    std::int64_t FStart = 0;
    std::int64_t FLastEnd = 0;
    std::int64_t FLastAnswer = 0;
    std::int64_t FLastStopLook = 0;
    std::int64_t FSent = 0;
    bool FStopping = false;
};

}  // namespace

TRunResult RunQueued(platform::TIoQueue& queue, const TRunPlan& plan, TOffsets& offsets, const TRunHooks& hooks) {
    return TRun(queue, plan, offsets, hooks).Go();
}

}  // namespace engine
