#pragma once
// The analysis's read-ahead: while the walk reports one file, the next files of
// the walk are already being read from the medium by a small pool of threads.
// Solid-state drives and network file systems serve many requests at once far
// faster than one after the other; a rotating disk gets a smaller depth.
//
// What the pool guarantees:
// - a file is read ahead only from its first byte to its last as its size was
//   when the pool opened it; its cached pages are dropped at that open, so its
//   bytes come from the medium. A file changed after that is reported as the
//   read-ahead saw it; one removed after that is reported gone at its turn
//   (the analysis looks for it again then);
// - what reading a file found (its open error, its read error and where) stays
//   with that file until its turn: nothing is reported from a pool thread;
// - a file larger than `largeFile` is opened but not read: the walk's thread
//   reads it alone, in order, with the kernel's read-ahead, and the pool starts
//   no further file until it is done;
// - the destructor stops every thread at its next block, joins them all and
//   closes every file, however the walk ended.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/ReadAheadLimits.h"
#include "platform/FileStream.h"

namespace engine {

// What the pool found of one file, for its turn.
struct TFileAhead {
    // Set when the pool read the file: the walk reports it from these alone.
    bool readAhead = false;
    std::string openError;      // not empty: the file could not be opened
    std::int64_t size = 0;      // when opened
    std::int64_t blocksRead = 0;  // bytes of the blocks read before a read error, or the size
    std::string readError;      // not empty: the block at `blocksRead` could not be read
    // A large file opened by the pool, not read: the walk's thread reads it.
    // Null with readAhead false: no thread came to the file; the walk reads it itself.
    std::unique_ptr<platform::TFileStream> opened;
    // Anything else the pool's thread met (no memory, ...): raised again at the file's turn.
    std::exception_ptr failure;
};

class TReadAhead {
public:
    explicit TReadAhead(const TReadAheadLimits& limits);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // True when the window holds as many files as it may: report the oldest first.
    bool Full() const { return FWindowSize >= FLimits.files; }
    bool Empty() const { return FWindowSize == 0; }
    // Files larger than this are read alone.
    std::int64_t LargeFile() const { return FLimits.largeFile; }
    // Lists one more file of the walk; a free thread starts on it when the limits allow.
    void Add(const std::string& folder, const std::string& path);
    // The oldest file listed and not yet taken, and the folder walked then.
    const std::string& OldestPath() const;
    const std::string& OldestFolder() const;
    // Waits until the oldest file is read (or found large, or not yet started)
    // and takes it out of the window.
    TFileAhead TakeOldest();
    // The walk's thread found the file it took large: no file is started until its turn is done.
    void HoldForThisTurn();
    // The file last taken has been reported: a large one no longer holds the pool back.
    void TurnDone();

private:
    struct TEntry;
    void Work();
    // The next file a thread may start, or null. Called with the lock held.
    TEntry* NextToStart();
    // Opens the file; reads it if it is small. Without the lock.
    void ReadAheadOf(TEntry& entry, std::uint8_t* buffer);

    const TReadAheadLimits FLimits;
    std::mutex FLock;
    std::condition_variable FWorkReady;  // threads wait for a file to start
    std::condition_variable FFileReady;  // the walk waits for its oldest file
    std::deque<std::unique_ptr<TEntry>> FWindow;
    std::int32_t FWindowSize = 0;        // FWindow.size(), read by the walk without the lock
    std::size_t FFirstListed = 0;        // threads start files in order: those before this one are started
    std::int64_t FBytesAhead = 0;        // sizes of small files read ahead and not taken
    std::int64_t FListed = 0;            // files added so far: the next one's number
    std::int64_t FLastTaken = -1;        // the number of the file last taken
    std::int64_t FHoldUntil = -1;        // a large file's number: nothing starts until its turn is done
    std::atomic<bool> FStopping{false};
    std::vector<std::thread> FThreads;
};

}  // namespace engine
