#pragma once
// Reads and writes handed to the system many at a time, past every cache, on a
// device or a file opened as a TBlockDevice: Linux io_uring, Windows overlapped
// I/O and a completion port. The queue owns one aligned buffer per slot; a slot
// carries one request at a time, and is free again once its completion is
// reaped. Requests still in flight when the queue is destroyed are cancelled
// and waited for; should the system never give them back, their buffers are
// left to it rather than freed under a transfer. A queue is used by the thread
// that made it, and by no other.
#include <cstdint>
#include <vector>

#include "platform/AlignedBuffer.h"

namespace platform {

class TBlockDevice;

// One request done: its slot, and the bytes moved or why none were.
struct TQueuedCompletion {
    int slot = -1;
    std::int64_t bytes = 0;  // what the system moved; less than asked is a failure too
    int error = 0;           // the system's error number (Windows: its error code); 0 for none
    bool deviceGone = false; // the device is no longer there
};

class TIoQueue {
public:
    // `depth` slots of `slotBytes` bytes each (a multiple of TAlignedBuffer::Alignment).
    // Raises Exception with the user's text when the system has no such queue to give.
    TIoQueue(TBlockDevice& device, int depth, std::int64_t slotBytes);
    ~TIoQueue();
    TIoQueue(const TIoQueue&) = delete;
    TIoQueue& operator=(const TIoQueue&) = delete;

    int Depth() const { return static_cast<int>(FBuffers.size()); }
    std::uint8_t* Buffer(int slot) const { return FBuffers[static_cast<std::size_t>(slot)].Data(); }
    int InFlight() const { return FInFlight; }

    // Prepares a read or a write of `length` bytes at `offset` from or into the
    // slot's buffer; nothing reaches the system before Send.
    void Prepare(int slot, std::int64_t offset, std::int64_t length, bool write);
    // Hands every prepared request to the system at once. Raises Exception.
    void Send();
    // Waits up to `timeoutMs` for a request to end, then takes every one that has
    // ended; their count (0: none within the time). Raises Exception.
    int Reap(std::vector<TQueuedCompletion>& completions, int timeoutMs);

private:
    struct TSystemQueue;
    void CancelAndWait();

    std::vector<TAlignedBuffer> FBuffers;
    TSystemQueue* FQueue = nullptr;
    int FInFlight = 0;
    int FPrepared = 0;
};

}  // namespace platform
