/*
 * Checks the life of a platform thread, which is created suspended, runs once resumed and is
 * joined by WaitFor or by its destructor, then its priority and name, and the mutual exclusion of
 * CriticalSection. The bodies write to the tests' own variables, captured by reference, so a
 * result is read only after the join.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Thread.h"
#include "platform/win32/Win32.h"

using namespace std::chrono_literals;

namespace {

// The name a debugger sees for the calling thread; empty when the system cannot tell.
std::wstring CurrentThreadDescription(bool& supported) {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetThreadDescription");
    supported = found != nullptr;
    if (!supported) return {};
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(found));
    PWSTR text = nullptr;
    if (FAILED(getDescription(::GetCurrentThread(), &text)) || text == nullptr) return {};
    // Copied before the system's buffer is freed.
    std::wstring description = text;
    ::LocalFree(text);
    return description;
}

TEST(Thread, RunsOnlyOnceResumedAndWaitForJoins) {
    std::atomic<bool> ran{false};
    platform::Thread thread([&] { ran = true; });
    // Gives a thread that wrongly started at once the time to show it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(thread.Finished());
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, NeverResumedEndsWithoutRunning) {
    std::atomic<bool> ran{false};
    { platform::Thread thread([&] { ran = true; }); }
    // Reaching this line also shows that destroying a suspended thread does not hang.
    EXPECT_FALSE(ran);
}

TEST(Thread, DestructorWaitsForTheBody) {
    std::atomic<bool> done{false};
    {
        platform::Thread thread([&] {
            // Long enough that a destructor which did not wait would leave done false at the
            // check.
            std::this_thread::sleep_for(50ms);
            done = true;
        });
        thread.Resume();
    }
    EXPECT_TRUE(done);
}

TEST(Thread, RunsTimeCriticalUnderItsName) {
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
    if (!namingSupported) GTEST_SKIP() << "this system cannot tell a thread's name; the priority was checked";
    EXPECT_EQ(name, L"Nombre de Fichier");
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
    platform::CriticalSection lock;
    long counter = 0;
    auto add = [&] {
        for (int i = 0; i < 100000; ++i) {
            lock.Enter();
            ++counter;
            lock.Leave();
        }
    };
    std::thread other(add);
    add();
    other.join();
    // Two threads add 100000 each; without the lock, increments that overlap would be lost and the
    // sum fall short.
    EXPECT_EQ(counter, 200000);
}

}  // namespace
