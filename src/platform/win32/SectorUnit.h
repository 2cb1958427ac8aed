#pragma once
// The size and alignment of the unbuffered reads of a file: its medium's
// sectors, and at least 4,096 bytes, a multiple of every sector size in use.
#include <algorithm>
#include <cstdint>

#include "platform/win32/Win32.h"

namespace platform::win32 {

inline constexpr std::int64_t kLeastSectorUnit = 4096;

inline std::int64_t SectorUnitOf(HANDLE file) {
    std::int64_t unit = kLeastSectorUnit;
    FILE_STORAGE_INFO storage {};
    if (::GetFileInformationByHandleEx(file, FileStorageInfo, &storage, sizeof storage)) {
        unit = std::max({unit, std::int64_t {storage.LogicalBytesPerSector},
                         std::int64_t {storage.PhysicalBytesPerSectorForAtomicity}});
    }
    return unit;
}

}  // namespace platform::win32
