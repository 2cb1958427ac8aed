// Loaded before the C library (LD_PRELOAD): the first time the program opens
// DISKTEST_SWAP_PATH, another file (DISKTEST_SWAP_WITH: a link, another name of
// another file) is renamed over it just before, as a user who owns the folder
// could do between the program's look at the path and its use. The rename is
// real; only its moment is chosen, so that no timing is needed.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

std::atomic<bool> swapped{false};

void SwapIfWatched(const char* path) {
    const char* watched = std::getenv("DISKTEST_SWAP_PATH");
    const char* with = std::getenv("DISKTEST_SWAP_WITH");
    if (watched == nullptr || with == nullptr || path == nullptr || std::strcmp(path, watched) != 0) return;
    if (swapped.exchange(true)) return;
    std::rename(with, watched);
}

template <typename Open>
Open Next(const char* name) {
    return reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfWatched(path);
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    SwapIfWatched(path);
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}
