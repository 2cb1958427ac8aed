// Loaded before the C library (LD_PRELOAD): no thread can be started, as under
// a thread limit or a cgroup's pids.max.
#include <cerrno>

#include <pthread.h>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
