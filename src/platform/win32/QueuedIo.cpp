/*
 * Runs several unbuffered reads and writes of a device at once through a completion port. Prepare
 * only notes a request for a slot, Send issues the noted ones, and Reap hands back those that
 * ended, whether through the port or refused as they were issued. A slot ties together one buffer,
 * one OVERLAPPED and one asked length, so it must not be used again until Reap has returned it.
 * FInFlight counts issued requests not yet reaped and decides whether destruction may free the
 * memory.
 */
#include "platform/QueuedIo.h"

#include "platform/BlockDevice.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/DeviceErrors.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

constexpr int CancelPatienceMs = 30'000;

[[noreturn]] void RaiseQueueError(DWORD error) {
    throw Exception(FormatText(texts::QueueUnavailable, {SystemErrorText(static_cast<int>(error))}));
}

}  // namespace

// The device's handle opened again for overlapped requests, its completion port,
// and one OVERLAPPED a slot; a request is prepared, then issued by Send.
struct TIoQueue::TSystemQueue {
    TSystemQueue(HANDLE fileHandle, HANDLE portHandle) : file(fileHandle), port(portHandle) {}
    win32::UniqueHandle file;
    win32::UniqueHandle port;
    // Sized once in the constructor: the system keeps pointers into it, and Reap finds a slot from
    // an entry's address, so it must not be reallocated while requests run.
    std::vector<OVERLAPPED> overlapped;
    struct TPending {
        int slot;
        std::int64_t offset;
        std::int64_t length;
        bool write;
    };
    std::vector<TPending> pending;
    std::vector<std::int64_t> asked;  // a slot's length asked
    std::vector<TQueuedCompletion> early;  // requests that failed as they were issued
};

TIoQueue::TIoQueue(TBlockDevice& device, int depth, std::int64_t slotBytes) {
    FBuffers.reserve(static_cast<std::size_t>(depth));
    for (int slot = 0; slot < depth; ++slot) FBuffers.emplace_back(static_cast<std::size_t>(slotBytes));
    const auto original = reinterpret_cast<HANDLE>(device.FHandle);
    // The same access and sharing as the device's own handle, which the new one must not conflict with.
    const DWORD access = device.FAccess == TDeviceAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Whether a handle is overlapped is fixed when it is opened, hence a second handle instead of
    // a change to the device's own.
    win32::UniqueHandle file(::ReOpenFile(original, access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING |
                                              ((access & GENERIC_WRITE) != 0 ? FILE_FLAG_WRITE_THROUGH : 0)));
    if (!file.Valid()) RaiseQueueError(::GetLastError());
    win32::UniqueHandle port(::CreateIoCompletionPort(file.Get(), nullptr, 0, 1));
    if (!port.Valid()) RaiseQueueError(::GetLastError());
    auto* queue = new TSystemQueue(file.Release(), port.Release());
    queue->overlapped.resize(static_cast<std::size_t>(depth));
    queue->asked.resize(static_cast<std::size_t>(depth));
    FQueue = queue;
}

TIoQueue::~TIoQueue() {
    CancelAndWait();
    if (FInFlight > 0) {
        // Still in the system's hands: its transfers may yet land in these buffers, and in the OVERLAPPEDs.
        for (TAlignedBuffer& buffer : FBuffers) new TAlignedBuffer(std::move(buffer));
        // FQueue stays allocated too, as its OVERLAPPEDs and open handles are still in use.
        return;
    }
    delete FQueue;
}

void TIoQueue::CancelAndWait() {
    FQueue->pending.clear();
    FPrepared = 0;
    if (FInFlight == 0) return;
    ::CancelIoEx(FQueue->file.Get(), nullptr);
    std::vector<TQueuedCompletion> ended;
    // Cancelled requests still end through the port, so they are reaped as usual, in at most 300
    // waits of 100 ms.
    for (int waited = 0; FInFlight > 0 && waited < CancelPatienceMs; waited += 100) {
        try {
            Reap(ended, 100);
        } catch (const Exception&) {
            return;
        }
    }
}

// Offset and length must be whole sectors for the unbuffered handle, and length must fit the
// slot's buffer.
void TIoQueue::Prepare(int slot, std::int64_t offset, std::int64_t length, bool write) {
    FQueue->pending.push_back({slot, offset, length, write});
    ++FPrepared;
}

void TIoQueue::Send() {
    for (const TSystemQueue::TPending& request : FQueue->pending) {
        OVERLAPPED& overlapped = FQueue->overlapped[static_cast<std::size_t>(request.slot)];
        overlapped = OVERLAPPED {};
        // An offset of 5 GiB (0x140000000) splits into 0x40000000 here and 1 in OffsetHigh.
        overlapped.Offset = static_cast<DWORD>(request.offset & 0xFFFFFFFF);
        overlapped.OffsetHigh = static_cast<DWORD>(request.offset >> 32);
        FQueue->asked[static_cast<std::size_t>(request.slot)] = request.length;
        const auto length = static_cast<DWORD>(request.length);
        const BOOL issued = request.write
                                ? ::WriteFile(FQueue->file.Get(), Buffer(request.slot), length, nullptr, &overlapped)
                                : ::ReadFile(FQueue->file.Get(), Buffer(request.slot), length, nullptr, &overlapped);
        // A request that succeeds at once also posts to the port, so both that and
        // ERROR_IO_PENDING are left for Reap to pick up.
        const DWORD error = issued ? ERROR_SUCCESS : ::GetLastError();
        if (!issued && error != ERROR_IO_PENDING) {
            // Refused at once: no completion will come through the port.
            TQueuedCompletion done;
            done.slot = request.slot;
            done.error = static_cast<int>(error);
            done.deviceGone = win32::MeansGone(error);
            FQueue->early.push_back(done);
        }
        // Refused requests count too, since Reap subtracts them when it hands out early.
        ++FInFlight;
    }
    FQueue->pending.clear();
    FPrepared = 0;
}

int TIoQueue::Reap(std::vector<TQueuedCompletion>& completions, int timeoutMs) {
    completions.clear();
    // Early failures are returned alone and without waiting; the port's completions come with a
    // later call.
    if (!FQueue->early.empty()) {
        completions.swap(FQueue->early);
        FInFlight -= static_cast<int>(completions.size());
        return static_cast<int>(completions.size());
    }
    OVERLAPPED_ENTRY entries[64];
    ULONG count = 0;
    if (!::GetQueuedCompletionStatusEx(FQueue->port.Get(), entries, 64, &count, static_cast<DWORD>(timeoutMs), FALSE)) {
        const DWORD error = ::GetLastError();
        if (error == WAIT_TIMEOUT) return 0;
        RaiseQueueError(error);
    }
    for (ULONG i = 0; i < count; ++i) {
        OVERLAPPED* overlapped = entries[i].lpOverlapped;
        TQueuedCompletion done;
        // The distance from the first OVERLAPPED is the slot number.
        done.slot = static_cast<int>(overlapped - FQueue->overlapped.data());
        DWORD moved = 0;
        if (::GetOverlappedResult(FQueue->file.Get(), overlapped, &moved, FALSE)) {
            done.bytes = moved;
        } else {
            const DWORD error = ::GetLastError();
            done.error = static_cast<int>(error);
            done.deviceGone = win32::MeansGone(error);
        }
        // A short transfer counts as an error: 4,096 bytes moved of 65,536 asked gives
        // ERROR_HANDLE_EOF, with bytes still 4,096.
        if (done.error == 0 && done.bytes < FQueue->asked[static_cast<std::size_t>(done.slot)])
            done.error = static_cast<int>(ERROR_HANDLE_EOF);
        completions.push_back(done);
        --FInFlight;
    }
    return static_cast<int>(completions.size());
}

}  // namespace platform
