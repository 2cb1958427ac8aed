#include "platform/BlockDevice.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/PlatformTexts.h"
#include "platform/StorageDescriptors.h"
#include "platform/SystemCalls.h"
#include "platform/win32/SectorUnit.h"
#include "platform/win32/StorageQuery.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform {

namespace {

constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which some headers lack

bool MeansGone(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_NOT_READY || error == kNoSuchDevice ||
           error == ERROR_DEV_NOT_EXIST || error == ERROR_DEVICE_REMOVED;
}

[[noreturn]] void RaiseOpenError(const std::string& path, DWORD error) {
    const std::string text = FormatText(texts::DeviceOpenError, {path, SystemErrorText(static_cast<int>(error))});
    if (error == ERROR_ACCESS_DENIED) throw AccessDeniedError(text);
    throw Exception(text);
}

[[noreturn]] void RaiseReadError(DWORD error) {
    const std::string text = FormatText(texts::ReadErrorWithReason, {SystemErrorText(static_cast<int>(error))});
    if (MeansGone(error)) throw DeviceGoneError(text);
    throw Exception(text);
}

// The sector sizes the disk gives, or nothing.
std::optional<TSectorSizes> AskSectorSizes(HANDLE device) {
    const std::vector<std::uint8_t> answer = win32::QueryStorageProperty(device, StorageAccessAlignmentProperty);
    if (answer.empty()) return std::nullopt;
    return ParseAccessAlignmentDescriptor(std::span<const std::uint8_t>(answer.data(), answer.size()));
}

}  // namespace

TBlockDevice::TBlockDevice(const std::string& path, TDeviceAccess access) : path_(path), access_(access) {
    // A folder opens only with backup semantics, which are not asked for: it is refused here first.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Exception(FormatText(texts::NotADevice, {path}));
    // Read only; others may keep the disk open for reading and writing (a mounted volume).
    const HANDLE device = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (device == INVALID_HANDLE_VALUE) RaiseOpenError(path, ::GetLastError());
    handle_ = win32::FromHandle(device);
    direct_ = true;
    if (::GetFileType(device) != FILE_TYPE_DISK) {
        ::CloseHandle(device);
        handle_ = -1;
        throw Exception(FormatText(texts::NotADevice, {path}));
    }
    GET_LENGTH_INFORMATION length {};
    DWORD returned = 0;
    if (::DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr)) {
        size_ = length.Length.QuadPart;
        if (const auto sectors = AskSectorSizes(device)) {
            logicalSector_ = sectors->logical;
            physicalSector_ = sectors->physical;
        }
        return;
    }
    // An image file: its size, and the unit of unbuffered reads on its volume.
    LARGE_INTEGER fileSize {};
    if (!::GetFileSizeEx(device, &fileSize)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(device);
        handle_ = -1;
        throw Exception(FormatText(texts::DeviceSizeError, {path, SystemErrorText(static_cast<int>(error))}));
    }
    imageFile_ = true;
    size_ = fileSize.QuadPart;
    logicalSector_ = std::min<std::int64_t>(win32::SectorUnitOf(device), 4096);
    physicalSector_ = std::max<std::int64_t>(logicalSector_, 4096);
}

TBlockDevice::~TBlockDevice() {
    if (handle_ != -1) ::CloseHandle(win32::ToHandle(handle_));
}

void TBlockDevice::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // An image's last sector may be cut short: an unbuffered read still asks for whole sectors.
        const std::int64_t left = count - done;
        const std::int64_t asked = std::min<std::int64_t>((left + logicalSector_ - 1) / logicalSector_ * logicalSector_,
                                                          std::int64_t{1} << 30);
        OVERLAPPED at {};
        const std::int64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        if (asked != left) {
            // The tail goes through an aligned buffer of its own, then only its bytes are kept.
            std::vector<char> bounce(static_cast<std::size_t>(asked + BufferAlignment));
            char* aligned = reinterpret_cast<char*>(
                (reinterpret_cast<std::uintptr_t>(bounce.data()) + BufferAlignment - 1) & ~std::uintptr_t(BufferAlignment - 1));
            if (!::ReadFile(win32::ToHandle(handle_), aligned, static_cast<DWORD>(asked), &read, &at))
                RaiseReadError(::GetLastError());
            if (read == 0) throw Exception(std::string(texts::ReadError));
            const std::int64_t kept = std::min<std::int64_t>(read, left);
            std::copy(aligned, aligned + kept, bytes + done);
            done += kept;
            continue;
        }
        if (!::ReadFile(win32::ToHandle(handle_), bytes + done, static_cast<DWORD>(asked), &read, &at))
            RaiseReadError(::GetLastError());
        if (read == 0) throw Exception(std::string(texts::ReadError));
        done += read;
    }
}

}  // namespace platform
