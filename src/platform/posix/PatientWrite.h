#pragma once
// The writes of the event output (EventOutput.h) to an output that may make
// them wait: each waits in poll() for the output, and for a stop while it
// may, then writes no more than PIPE_BUF bytes.
#include <string>

#include "platform/EventOutput.h"

namespace platform::posix {

// What a write to `fd` may wait for: a terminal, a pipe or socket's reader, or nothing.
TOutputWait OutputWaitOf(int fd);

// A description of the pipe or FIFO under `fd` that is this program's alone,
// opened again through /proc and made non-blocking: a shell's description
// keeps its flags. -1 when `fd` is no pipe, or that opening fails.
int OpenAlone(int fd);

enum class TPush {
    Wait,   // until all is taken, or a stop: then what is left is held back
    Drain,  // after a stop: ReaderPatienceMs at most for what was held back
};

// Writes `pending` to `fd`, taking away what was written. 0 when all was
// written, or what is left waits for a stop's Drain(); ETIMEDOUT when the
// reader took nothing for ReaderPatienceMs; else the write's errno (EPIPE:
// the reader went away). `signals` may be null.
int Push(int fd, TOutputWait wait, std::string& pending, const StopSignals* signals, TPush how);

}  // namespace platform::posix
