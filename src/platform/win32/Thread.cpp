/*
 * Runs a function on a Win32 thread that is created suspended and starts at Resume, and wraps a
 * Win32 critical section. The thread reaches its body and the cancel flag through a plain pointer
 * to State, so the destructor waits for it before the handle is closed and State can go.
 * NameCurrentThread acts on whichever thread calls it.
 */
#include "platform/Thread.h"

#include <atomic>
#include <vector>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

struct Thread::State {
    std::function<void()> body;
    std::atomic<bool> cancelled{false};  // set before a never-resumed thread is let go
    bool resumed = false;                // owner's side only
    HANDLE handle = nullptr;
};

Thread::Thread(std::function<void()> body) : FState(std::make_shared<State>()) {
    FState->body = std::move(body);
    // The owner waits for the thread before State goes, so the thread may hold a plain pointer.
    LPTHREAD_START_ROUTINE run = [](void* parameter) -> DWORD {
        auto* state = static_cast<State*>(parameter);
        if (!state->cancelled) state->body();
        return 0;
    };
    DWORD id = 0;
    FState->handle = ::CreateThread(nullptr, 0, run, FState.get(), CREATE_SUSPENDED, &id);
    if (FState->handle == nullptr)
        throw Exception(FormatText(texts::ThreadCreateError, {SystemErrorText(static_cast<int>(::GetLastError()))}));
}

Thread::~Thread() {
    // A thread still suspended would never end, and WaitFor would block for good. The flag goes up
    // before Resume, so the thread finds it set and returns without calling the body.
    if (!FState->resumed) {
        FState->cancelled = true;
        Resume();
    }
    WaitFor();
    ::CloseHandle(FState->handle);
}

void Thread::SetHighestPriority() { ::SetThreadPriority(FState->handle, THREAD_PRIORITY_TIME_CRITICAL); }

void Thread::Resume() {
    if (FState->resumed) return;
    FState->resumed = true;
    ::ResumeThread(FState->handle);
}

void Thread::WaitFor() { ::WaitForSingleObject(FState->handle, INFINITE); }

// A wait of zero milliseconds returns at once: it succeeds once the thread has ended and times out
// while it runs or is still suspended.
bool Thread::Finished() const { return ::WaitForSingleObject(FState->handle, 0) == WAIT_OBJECT_0; }

void NameCurrentThread(const std::string& name) {
    // Looked up at run time: a system without the call leaves the thread unnamed.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetThreadDescription");
    if (found == nullptr) return;
    const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(found));
    // The length -1 makes the count include the closing zero: "abc" gives 4, an empty name 1, and
    // 0 means the conversion failed.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    if (length <= 0) return;
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), length);
    setDescription(::GetCurrentThread(), wide.data());
}

struct CriticalSection::State {
    CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : FState(std::make_unique<State>()) { ::InitializeCriticalSection(&FState->section); }
CriticalSection::~CriticalSection() { ::DeleteCriticalSection(&FState->section); }
void CriticalSection::Enter() { ::EnterCriticalSection(&FState->section); }
void CriticalSection::Leave() { ::LeaveCriticalSection(&FState->section); }

}  // namespace platform
