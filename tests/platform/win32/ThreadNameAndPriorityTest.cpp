/*
 * Runs one thread that records its own priority and name from inside, then checks both once it has
 * been joined. The priority is set before the thread is resumed, so the body already runs under
 * it.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Thread.h"
#include "platform/win32/Win32.h"

namespace {

// The name a debugger sees for the calling thread; empty when the system cannot tell.
std::wstring CurrentThreadDescription(bool& supported) {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, so that the test still loads on a Windows whose kernel32 lacks the
    // function.
    const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetThreadDescription");
    supported = found != nullptr;
    if (!supported) return {};
    const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(found));
    PWSTR text = nullptr;
    if (FAILED(getDescription(::GetCurrentThread(), &text)) || text == nullptr) return {};
    std::wstring description = text;
    ::LocalFree(text);
    return description;
}

TEST(Thread, RunsTimeCriticalUnderItsName) {
    // A value the check refuses, should the body never run.
    int priority = THREAD_PRIORITY_ERROR_RETURN;
    bool namingSupported = false;
    std::wstring name;
    platform::Thread thread([&] {
        priority = ::GetThreadPriority(::GetCurrentThread());
        platform::NameCurrentThread("Nombre de Fichier");
        name = CurrentThreadDescription(namingSupported);
    });
    thread.SetHighestPriority();
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(priority, THREAD_PRIORITY_TIME_CRITICAL);
    // Skips only the name check; the priority has been compared by now.
    if (!namingSupported) GTEST_SKIP() << "this system cannot tell a thread's name; the priority was checked";
    EXPECT_EQ(name, L"Nombre de Fichier");
}

}  // namespace
