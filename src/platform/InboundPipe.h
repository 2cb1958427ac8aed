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

    const std::string& Path() const { return path_; }
    // Signalled when Take() has something to take.
    std::intptr_t NotifyHandle() const { return event_; }
    // True once the writer has opened its end (as far as Take() has seen).
    bool Connected() const { return connected_; }
    // Appends to `data` what has arrived, without waiting, and waits for more.
    // Ended once the writer has closed its end, or on a failure; then for good.
    TState Take(std::string& data);

private:
    std::string path_;
    std::intptr_t pipe_ = -1;
    std::intptr_t event_ = -1;
    void* overlapped_ = nullptr;  // an OVERLAPPED, at a fixed place while an operation is under way
    char buffer_[65536] = {};
    bool connected_ = false;
    bool pending_ = false;
    bool ended_ = false;
};

}  // namespace platform

namespace platform::texts {

inline constexpr std::string_view PipeCreateError = "Impossible de créer le tube \"%s\". %s";

}  // namespace platform::texts
