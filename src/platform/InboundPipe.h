#pragma once
// Windows only: a named pipe that this program creates and reads, into which
// a process it started with an administrator's rights writes its lines (that
// process cannot be handed a standard output). Reads are overlapped: the
// caller waits on NotifyHandle() in its own event loop and takes what came.
// Closing the pipe (the object going) makes the writer's next write fail.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TInboundPipe {
public:
    enum class TState { Open, Ended };

    // Creates \\.\pipe\PREFIX-PID-N, N the first number free: inbound only,
    // one instance, made here first (a name that another program holds is
    // never joined), local writers only, open to this user and to the
    // administrators (an elevated writer may run as another account). Starts
    // waiting for the writer. Raises platform::Exception.
    explicit TInboundPipe(const std::string& prefix);
    ~TInboundPipe();  // cancels what is under way, then closes
    TInboundPipe(const TInboundPipe&) = delete;
    TInboundPipe& operator=(const TInboundPipe&) = delete;

    const std::string& Path() const { return FPath; }
    // Signalled when Take() has something to take.
    std::intptr_t NotifyHandle() const { return FEvent; }
    // True once the writer has opened its end (as far as Take() has seen).
    bool Connected() const { return FConnected; }
    // Appends to `data` what has arrived, without waiting, and waits for more.
    // Ended once the writer has closed its end, or on a failure; then for good.
    TState Take(std::string& data);

private:
    std::string FPath;
    std::intptr_t FPipe = -1;
    std::intptr_t FEvent = -1;
    void* FOverlapped = nullptr;  // an OVERLAPPED, at a fixed place while an operation is under way
    char FBuffer[65536] = {};
    bool FConnected = false;
    bool FPending = false;
    bool FEnded = false;
};

}  // namespace platform

namespace platform::texts {

inline constexpr std::string_view PipeCreateError = "Impossible de créer le tube \"%s\". %s";

}  // namespace platform::texts
