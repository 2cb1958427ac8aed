#include "platform/StopSignals.h"

namespace platform {

// No signal ends a Windows program on a failed write: it only fails.
void LetWritesFailInsteadOfSignalling() {}

// A window program on Windows is asked to end through its window (closing it,
// logging off, shutting down), which the event loop already handles; no
// console sends it Ctrl+C. So there is nothing to watch: no handle, and no
// request is ever pending.
StopSignals::StopSignals() = default;
StopSignals::~StopSignals() = default;
bool StopSignals::TakePending() { return false; }
int StopSignals::CaughtSignal() const { return 0; }

}  // namespace platform
