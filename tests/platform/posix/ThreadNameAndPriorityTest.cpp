/*
 * Runs one thread that records its own name and nice value for the test to check after WaitFor.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Thread.h"

namespace {

TEST(Thread, TakesItsNameAndTheHighestPriorityGranted) {
    std::string name;
    int nice = 0;
    platform::Thread thread([&] {
        platform::NameCurrentThread("Nombre de Fichier");
        char buffer[32] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        name = buffer;
        errno = 0;
        // On Linux, 0 means the calling thread, so this must be asked inside it.
        nice = ::getpriority(PRIO_PROCESS, 0);
    });
    thread.SetHighestPriority();
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(name, "Nombre de Fichi");  // the system keeps 15 bytes
    if (::geteuid() == 0) {
        EXPECT_EQ(nice, -20);
    }
}

}  // namespace
