/*
 * Checks that a thread's body starts only after Resume, that WaitFor and the destructor wait for
 * its end, and that a lock keeps a shared counter exact.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Thread.h"

using namespace std::chrono_literals;

namespace {

TEST(Thread, RunsOnlyOnceResumedAndWaitForJoins) {
    std::atomic<bool> ran{false};
    platform::Thread thread([&] { ran = true; });
    // Gives a body started too early the time to set the flag.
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
    EXPECT_FALSE(ran);
}

TEST(Thread, DestructorWaitsForTheBody) {
    std::atomic<bool> done{false};
    {
        platform::Thread thread([&] {
            // Long enough that a destructor returning at once would leave done false.
            std::this_thread::sleep_for(50ms);
            done = true;
        });
        thread.Resume();
    }
    EXPECT_TRUE(done);
}

TEST(CriticalSection, GuardsACounterAcrossThreads) {
    platform::CriticalSection lock;
    // A plain long, not an atomic: only the lock keeps the two threads from losing increments.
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
    EXPECT_EQ(counter, 200000);
}

}  // namespace
