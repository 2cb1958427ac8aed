#pragma once
// Windows only: a program started with an administrator's rights
// (ShellExecuteEx, verb "runas": the system asks the user first). Its handle
// allows waiting and asking its exit code, but an elevated process cannot be
// ended by a user's one: it has to end by itself.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform {

// The user declined to give the rights.
class ElevationCancelledError : public Exception {
public:
    using Exception::Exception;
};

class TElevatedProcess {
public:
    // Starts `program` with `arguments` (each quoted as the C runtime splits
    // them). `window`: the one the system's question belongs to, or 0. Raises
    // ElevationCancelledError, or Exception with the system's reason.
    TElevatedProcess(const std::string& program, const std::vector<std::string>& arguments, std::intptr_t window);
    ~TElevatedProcess();  // closes the handle; the process is not waited for
    TElevatedProcess(const TElevatedProcess&) = delete;
    TElevatedProcess& operator=(const TElevatedProcess&) = delete;

    // Signalled once the process has ended.
    std::intptr_t Handle() const { return FHandle; }
    unsigned long Id() const { return FId; }
    // Waits up to `milliseconds` (-1: for good); true once it has ended.
    bool Wait(int milliseconds);
    // Its exit code once it has ended; -1 before.
    int ExitCode() const;
    // Asks the system to end it; false when refused (without the rights, as a user's window is).
    bool TryTerminate();

private:
    std::intptr_t FHandle = -1;
    unsigned long FId = 0;
};

// The command line that gives `arguments` back to the C runtime's parser as they are.
std::string QuoteArguments(const std::vector<std::string>& arguments);

}  // namespace platform
