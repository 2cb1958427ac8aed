#pragma once
// The Windows API as the Win32 backend includes it: the ANSI functions are
// called by name, and the min/max macros stay out of the way of the C++ library.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

namespace platform::win32 {

// "The create operation stopped after reaching a symbolic link": the reason
// given when a file is refused because its name is a link.
inline constexpr DWORD kStoppedOnLink = 681;  // ERROR_STOPPED_ON_SYMLINK

// A kernel handle closed when it goes out of scope.
class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
    ~UniqueHandle() {
        if (Valid()) ::CloseHandle(FHandle);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
    HANDLE Get() const { return FHandle; }
    // Hands the handle over to its next owner, which closes it.
    HANDLE Release() {
        const HANDLE handle = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE FHandle;
};

inline HANDLE ToHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
inline std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace platform::win32
