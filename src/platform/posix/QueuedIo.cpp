#include "platform/QueuedIo.h"

#include <cerrno>
#include <cstring>

#include <liburing.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "platform/BlockDevice.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/posix/DeviceErrors.h"

namespace platform {

namespace {

// How long the destructor waits for the system to give back what it cancelled.
constexpr int CancelPatienceMs = 30'000;

[[noreturn]] void RaiseQueueError(int errorNumber) {
    throw Exception(FormatText(texts::QueueUnavailable, {SystemErrorText(errorNumber)}));
}

// A device pulled out ends its requests with EIO as often as with ENODEV; one
// whose size fell to nothing (or that no longer answers) is gone.
bool DeviceHasGone(int fd, int errorNumber, bool imageFile) {
    if (posix::MeansGone(errorNumber)) return true;
    if (imageFile) return false;
    std::uint64_t bytes = 0;
    return ::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || bytes == 0;
}

}  // namespace

struct TIoQueue::TSystemQueue {
    io_uring ring {};
    int fd = -1;
    bool imageFile = false;
};

TIoQueue::TIoQueue(TBlockDevice& device, int depth, std::int64_t slotBytes) {
    FBuffers.reserve(static_cast<std::size_t>(depth));
    for (int slot = 0; slot < depth; ++slot) FBuffers.emplace_back(static_cast<std::size_t>(slotBytes));
    auto* queue = new TSystemQueue;
    queue->fd = static_cast<int>(device.FHandle);
    queue->imageFile = device.IsImageFile();
    // One thread sends and reaps: the completions' work then waits for its next wait on the ring
    // instead of interrupting it at each completion, which costs microseconds a request. Older
    // kernels refuse the newer flags; each is tried in turn down to none.
    int result = -EINVAL;
    for (const unsigned flags : {IORING_SETUP_COOP_TASKRUN | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
                                 IORING_SETUP_COOP_TASKRUN, 0u}) {
        result = ::io_uring_queue_init(static_cast<unsigned>(depth), &queue->ring, flags);
        if (result != -EINVAL) break;
    }
    if (result < 0) {
        delete queue;
        RaiseQueueError(-result);
    }
    FQueue = queue;
}

TIoQueue::~TIoQueue() {
    CancelAndWait();
    if (FInFlight > 0) {
        // Still in the system's hands: its transfers may yet land in these buffers.
        for (TAlignedBuffer& buffer : FBuffers) new TAlignedBuffer(std::move(buffer));
    }
    ::io_uring_queue_exit(&FQueue->ring);
    delete FQueue;
}

void TIoQueue::CancelAndWait() {
    if (FPrepared > 0) {
        // Prepared but never sent: the system has them only once submitted, so they go out
        // and are cancelled with the rest.
        Send();
    }
    if (FInFlight == 0) return;
    io_uring_sqe* cancel = ::io_uring_get_sqe(&FQueue->ring);
    if (cancel != nullptr) {
        ::io_uring_prep_cancel(cancel, nullptr, IORING_ASYNC_CANCEL_ANY);
        ::io_uring_sqe_set_data64(cancel, ~0ULL);
        ::io_uring_submit(&FQueue->ring);
    }
    std::vector<TQueuedCompletion> ended;
    for (int waited = 0; FInFlight > 0 && waited < CancelPatienceMs; waited += 100) {
        try {
            Reap(ended, 100);
        } catch (const Exception&) {
            return;
        }
    }
}

void TIoQueue::Prepare(int slot, std::int64_t offset, std::int64_t length, bool write) {
    io_uring_sqe* entry = ::io_uring_get_sqe(&FQueue->ring);
    if (entry == nullptr) {
        Send();
        entry = ::io_uring_get_sqe(&FQueue->ring);
        if (entry == nullptr) RaiseQueueError(EBUSY);
    }
    void* buffer = Buffer(slot);
    if (write) {
        ::io_uring_prep_write(entry, FQueue->fd, buffer, static_cast<unsigned>(length), static_cast<__u64>(offset));
    } else {
        ::io_uring_prep_read(entry, FQueue->fd, buffer, static_cast<unsigned>(length), static_cast<__u64>(offset));
    }
    // The slot and the length asked, to tell a short transfer.
    ::io_uring_sqe_set_data64(entry, (static_cast<std::uint64_t>(length) << 16) | static_cast<std::uint64_t>(slot));
    ++FPrepared;
}

void TIoQueue::Send() {
    if (FPrepared == 0) return;
    int sent = 0;
    do {
        sent = ::io_uring_submit(&FQueue->ring);
    } while (sent == -EINTR);
    if (sent < 0) RaiseQueueError(-sent);
    FInFlight += FPrepared;
    FPrepared = 0;
}

int TIoQueue::Reap(std::vector<TQueuedCompletion>& completions, int timeoutMs) {
    completions.clear();
    io_uring_cqe* entry = nullptr;
    __kernel_timespec timeout {};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_nsec = static_cast<long long>(timeoutMs % 1000) * 1'000'000;
    int result = ::io_uring_wait_cqe_timeout(&FQueue->ring, &entry, &timeout);
    if (result == -ETIME || result == -EINTR) return 0;
    if (result < 0) RaiseQueueError(-result);
    unsigned head = 0;
    unsigned seen = 0;
    io_uring_for_each_cqe(&FQueue->ring, head, entry) {
        ++seen;
        const std::uint64_t data = ::io_uring_cqe_get_data64(entry);
        if (data == ~0ULL) continue;  // the cancel request's own answer
        TQueuedCompletion done;
        done.slot = static_cast<int>(data & 0xFFFF);
        const auto asked = static_cast<std::int64_t>(data >> 16);
        if (entry->res < 0) {
            done.error = -entry->res;
            done.deviceGone = DeviceHasGone(FQueue->fd, done.error, FQueue->imageFile);
        } else {
            done.bytes = entry->res;
            // A device that ends early ends its transfers short, with no error of its own.
            if (done.bytes < asked && DeviceHasGone(FQueue->fd, 0, FQueue->imageFile)) {
                done.error = ENODEV;
                done.deviceGone = true;
            }
        }
        completions.push_back(done);
        --FInFlight;
    }
    ::io_uring_cq_advance(&FQueue->ring, seen);
    return static_cast<int>(completions.size());
}

}  // namespace platform
