#pragma once
// Asks a disk for one of its storage properties (IOCTL_STORAGE_QUERY_PROPERTY):
// the descriptor's bytes as the disk gives them, empty when it gives none.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform::win32 {

inline std::vector<std::uint8_t> QueryStorageProperty(HANDLE device, STORAGE_PROPERTY_ID property) {
    STORAGE_PROPERTY_QUERY query {};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    std::vector<std::uint8_t> answer(4096);
    DWORD returned = 0;
    if (!::DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.data(),
                           static_cast<DWORD>(answer.size()), &returned, nullptr))
        return {};
    answer.resize(returned);
    return answer;
}

// A disk or a volume opened to be asked about: asking needs no rights to read it; its length does, where given.
inline UniqueHandle OpenForQuestions(const std::string& path) {
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{0}}) {
        const HANDLE handle = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return UniqueHandle(handle);
    }
    return UniqueHandle();
}

}  // namespace platform::win32
