#pragma once
// A thread that is created suspended and started by Resume, and a lock.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Thread {
public:
    // Creates the thread suspended; `body` runs once Resume is called.
    // Raises platform::Exception "Erreur de création de thread : %s" on failure.
    explicit Thread(std::function<void()> body);
    // Waits for the end of a resumed thread; a never-resumed one ends without running.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Asks for the highest priority the system grants; applied before the body runs.
    void SetHighestPriority();
    void Resume();
    void WaitFor();
    bool Finished() const;

private:
    struct State;
    std::shared_ptr<State> FState;
};

// Names the calling thread for debuggers and system tools, as far as the system
// allows (it may truncate the name); never fails.
void NameCurrentThread(const std::string& name);

// A lock held for short sections; Enter and Leave never nest.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();

private:
    struct State;
    std::unique_ptr<State> FState;
};

}  // namespace platform
