#pragma once
// The requests from outside to end the program (SIGINT, SIGTERM and SIGHUP on
// POSIX), turned into a handle that becomes readable, so that an event loop can
// watch for them. One instance at a time; it restores the former handling when
// it goes.
#include <cstdint>

namespace platform {

// A write to a closed pipe (SIGPIPE) or past the per-process file size limit
// (SIGXFSZ) ends the program by default, before it can delete its temporary
// files. After this call such a write only fails (EPIPE, EFBIG), and the caller
// decides. Call it once at start-up; a no-op on Windows, which has neither.
void LetWritesFailInsteadOfSignalling();

class StopSignals {
public:
    // Raises platform::Exception when the signals cannot be caught.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes readable when a stop has been asked for, and stays so until
    // TakePending(): a write that waits for its reader polls it too (the event
    // output), so that a stop ends that wait whichever thread the signal
    // reached. -1 where the system sends no such requests (Windows: a window
    // program is asked to end through its window), and then there is nothing
    // to watch.
    std::intptr_t NotifyHandle() const { return FReadHandle; }
    // Takes the pending requests; true when there was at least one.
    bool TakePending();
    // The number of the last signal caught since this watch began (SIGINT,
    // SIGTERM, SIGHUP), or 0; safe to ask as often as wanted, a plain read.
    int CaughtSignal() const;

private:
    std::intptr_t FReadHandle = -1;
    std::intptr_t FWriteHandle = -1;
};

}  // namespace platform
