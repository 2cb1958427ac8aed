#include "engine/analysis/ReadAhead.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "engine/BlockBuffer.h"
#include "platform/DriveKind.h"
#include "platform/Exception.h"

namespace engine {

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

}  // namespace

TReadAheadLimits ReadAheadLimitsFor(const std::string& folder) {
    // Measured on virtual disks (docs/PERFORMANCE.md): 16 files read at once,
    // in a window of 64 so that a slow file holds back no thread, at most 8 MiB
    // ahead; a file past 1 MiB streams as fast alone. A rotating disk sorts the
    // small requests it is given by place, but seeks more the more files it
    // serves at once: half as many there.
    if (platform::IsOnRotatingDisk(folder)) return {8, MostFilesAhead, 8 * MiB, MiB};
    return {16, MostFilesAhead, 8 * MiB, MiB};
}

struct TReadAhead::TEntry {
    enum class State { Listed, Reading, Done };
    std::string folder;
    std::string path;
    std::int64_t number = 0;
    State state = State::Listed;
    TFileAhead found;
};

TReadAhead::TReadAhead(const TReadAheadLimits& limits) : FLimits(limits) {}

TReadAhead::~TReadAhead() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWorkReady.notify_all();
    for (std::thread& thread : FThreads) thread.join();
    // The files still open (large ones not yet reported) close with the window.
}

const std::string& TReadAhead::OldestPath() const { return FWindow.front()->path; }
const std::string& TReadAhead::OldestFolder() const { return FWindow.front()->folder; }

void TReadAhead::Add(const std::string& folder, const std::string& path) {
    auto entry = std::make_unique<TEntry>();
    entry->folder = folder;
    entry->path = path;
    bool startable = false;
    {
        std::lock_guard lock(FLock);
        entry->number = FListed++;
        FWindow.push_back(std::move(entry));
        ++FWindowSize;
        startable = NextToStart() != nullptr;
    }
    // A thread per file listed, up to the depth; without any, the walk reads every file itself.
    if (static_cast<std::int32_t>(FThreads.size()) < FLimits.threads) {
        try {
            FThreads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
        }
    }
    if (startable) FWorkReady.notify_one();
}

TReadAhead::TEntry* TReadAhead::NextToStart() {
    if (FStopping || FHoldUntil >= 0 || FBytesAhead >= FLimits.bytes) return nullptr;
    return FFirstListed < FWindow.size() ? FWindow[FFirstListed].get() : nullptr;
}

TFileAhead TReadAhead::TakeOldest() {
    std::unique_lock lock(FLock);
    TEntry& oldest = *FWindow.front();
    // A file no thread has started yet is the walk's to read: taking it now is quicker than waiting.
    if (oldest.state == TEntry::State::Reading)
        FFileReady.wait(lock, [&oldest] { return oldest.state == TEntry::State::Done; });
    TFileAhead found = std::move(oldest.found);
    if (found.readAhead && found.openError.empty()) FBytesAhead -= found.size;
    FLastTaken = oldest.number;
    if (oldest.state != TEntry::State::Listed) --FFirstListed;
    FWindow.pop_front();
    --FWindowSize;
    const bool startable = NextToStart() != nullptr;
    lock.unlock();
    if (startable) FWorkReady.notify_one();
    return found;
}

void TReadAhead::HoldForThisTurn() {
    std::lock_guard lock(FLock);
    FHoldUntil = std::max(FHoldUntil, FLastTaken);
}

void TReadAhead::TurnDone() {
    {
        std::lock_guard lock(FLock);
        if (FHoldUntil < 0 || FHoldUntil > FLastTaken) return;
        FHoldUntil = -1;
    }
    FWorkReady.notify_all();
}

void TReadAhead::Work() {
    // Released with the thread; only the pages a read fills are ever touched.
    TBlockBuffer buffer;
    try {
        buffer = MakeBlockBuffer();
    } catch (const std::bad_alloc&) {
        return;  // a thread without a buffer starts no file: the others, or the walk, read them
    }
    std::unique_lock lock(FLock);
    while (true) {
        TEntry* entry = nullptr;
        FWorkReady.wait(lock, [&] { return FStopping || (entry = NextToStart()) != nullptr; });
        if (FStopping) return;
        entry->state = TEntry::State::Reading;
        ++FFirstListed;
        // Wake the next thread while there is more to start: one wake-up per file, not a herd.
        if (NextToStart() != nullptr) FWorkReady.notify_one();
        lock.unlock();
        ReadAheadOf(*entry, buffer.Data());
        lock.lock();
        const TFileAhead& found = entry->found;
        if (found.opened) FHoldUntil = std::max(FHoldUntil, entry->number);
        if (found.readAhead && found.openError.empty()) FBytesAhead += found.size;
        entry->state = TEntry::State::Done;
        FFileReady.notify_one();
    }
}

void TReadAhead::ReadAheadOf(TEntry& entry, std::uint8_t* buffer) {
    TFileAhead& found = entry.found;
    try {
        std::unique_ptr<platform::TFileStream> stream;
        try {
            stream = std::make_unique<platform::TFileStream>(entry.path, platform::fmOpenRead);
        } catch (const platform::Exception& error) {
            found.readAhead = true;
            found.openError = error.Message();
            return;
        }
        found.size = stream->OpenedSize();
        if (found.size > FLimits.largeFile) {
            found.opened = std::move(stream);
            return;
        }
        // Block by block, as the walk's thread would, so that an error lands on the same block.
        std::int64_t done = 0;
        try {
            while (done < found.size) {
                if (FStopping) return;  // nobody will take this file: the walk has stopped
                const std::int64_t count = std::min(found.size - done, BlockSize);
                stream->ReadBuffer(buffer, count);
                done += count;
            }
        } catch (const platform::Exception& error) {
            found.readError = error.Message();
        }
        found.blocksRead = done;
        found.readAhead = true;
    } catch (...) {
        found = TFileAhead{};
        found.failure = std::current_exception();
    }
}

}  // namespace engine
