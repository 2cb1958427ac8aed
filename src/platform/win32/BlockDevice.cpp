#include "platform/BlockDevice.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/PlatformTexts.h"
#include "platform/StorageDescriptors.h"
#include "platform/SystemCalls.h"
#include "platform/win32/DeviceErrors.h"
#include "platform/win32/OpenedObject.h"
#include "platform/win32/SectorUnit.h"
#include "platform/win32/StorageQuery.h"
#include "platform/win32/Volumes.h"
#include "platform/win32/Win32.h"

// After windows.h, which it needs.
#include <winioctl.h>

namespace platform {

namespace {

using win32::MeansGone;

[[noreturn]] void RaiseReadError(DWORD error) {
    const std::string text = FormatText(texts::ReadErrorWithReason, {SystemErrorText(static_cast<int>(error))});
    if (MeansGone(error)) throw DeviceGoneError(text);
    throw Exception(text);
}

[[noreturn]] void RaiseWriteError(DWORD error) {
    const std::string text = FormatText(texts::WriteErrorWithReason, {SystemErrorText(static_cast<int>(error))});
    if (MeansGone(error)) throw DeviceGoneError(text);
    throw Exception(text);
}

bool MeansShared(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// What a path names, asked before it is opened for writing.
enum class Kind { ImageFile, Disk, Volume };

struct Target {
    Kind kind = Kind::ImageFile;
    std::optional<DWORD> disk;  // a whole disk's number: N of \\.\PhysicalDriveN
};

// Told by the name first, never by asking an image's handle: a file system hands
// a file's device controls down to its volume, which would answer for its disk.
Target TargetOf(const std::string& path) {
    if (!win32::IsDevicePath(path)) return {};
    if (!win32::ExtentsOfVolume(path).empty()) return {Kind::Volume, std::nullopt};
    const win32::UniqueHandle handle = win32::OpenForQuestions(path);
    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    if (handle.Valid() &&
        ::DeviceIoControl(handle.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                          nullptr) &&
        number.DeviceType == FILE_DEVICE_DISK && number.PartitionNumber == 0)
        return {Kind::Disk, number.DeviceNumber};
    return {Kind::Disk, std::nullopt};  // no volume of its own known: nothing to lock (or the open tells why not)
}

// Locks the volume open in `volume` and takes its file system off it: nothing
// else writes to it until the handle closes. 0, or the system's error.
DWORD LockAndDismount(HANDLE volume) {
    DWORD returned = 0;
    if (!::DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr) ||
        !::DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
        return ::GetLastError();
    return 0;
}

[[noreturn]] void RaiseVolumeBusy(const std::string& volume, const std::string& device, DWORD error) {
    throw DeviceBusyError(FormatText(texts::VolumeBusy, {volume, device, SystemErrorText(static_cast<int>(error))}));
}

// The volumes of a disk held for writing, closed (so unlocked, and mounted again
// when next used) with the device, or as soon as its open fails.
class VolumeLocks {
public:
    VolumeLocks() = default;
    ~VolumeLocks() {
        for (const HANDLE volume : FVolumes) ::CloseHandle(volume);
    }
    VolumeLocks(const VolumeLocks&) = delete;
    VolumeLocks& operator=(const VolumeLocks&) = delete;

    // Every volume that lies on `disk`; raises DeviceBusyError naming the first that will not be locked.
    void LockVolumesOf(DWORD disk, const std::string& device) {
        for (const win32::Volume& volume : win32::ListVolumes()) {
            if (!volume.LiesOn(disk)) continue;
            const HANDLE handle = ::CreateFileA(win32::VolumeDevice(volume.name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                if (MeansShared(error)) RaiseVolumeBusy(volume.Shown(), device, error);
                win32::RaiseDeviceOpenError(volume.Shown(), error);
            }
            FVolumes.push_back(handle);
            if (const DWORD error = LockAndDismount(handle)) RaiseVolumeBusy(volume.Shown(), device, error);
        }
    }

    std::vector<std::intptr_t> Release() {
        std::vector<std::intptr_t> kept;
        for (const HANDLE volume : FVolumes) kept.push_back(win32::FromHandle(volume));
        FVolumes.clear();
        return kept;
    }

private:
    std::vector<HANDLE> FVolumes;
};

// The capacity probe's open: read and written past every cache, nobody else writing.
// A disk's volumes are locked first; a volume named itself is locked through this handle;
// an image file is shared with readers only.
HANDLE OpenForWriting(const std::string& path, const Target& target, VolumeLocks& locks) {
    if (target.disk) locks.LockVolumesOf(*target.disk, path);
    const DWORD share = target.kind == Kind::ImageFile ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE device = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (MeansShared(error))
            throw DeviceBusyError(FormatText(target.kind == Kind::ImageFile ? texts::ImageBusy : texts::DeviceBusy, {path}));
        win32::RaiseDeviceOpenError(path, error);
    }
    if (target.kind == Kind::Volume) {
        if (const DWORD error = LockAndDismount(device)) {
            ::CloseHandle(device);
            RaiseVolumeBusy(path, path, error);
        }
    }
    return device;
}

// The sector sizes the disk gives, or nothing.
std::optional<TSectorSizes> AskSectorSizes(HANDLE device) {
    const std::vector<std::uint8_t> answer = win32::QueryStorageProperty(device, StorageAccessAlignmentProperty);
    if (answer.empty()) return std::nullopt;
    return ParseAccessAlignmentDescriptor(std::span<const std::uint8_t>(answer.data(), answer.size()));
}

}  // namespace

TBlockDevice::TBlockDevice(const std::string& path, TDeviceAccess access) : FPath(path), FAccess(access) {
    // A folder opens only with backup semantics, which are not asked for: it is refused here first.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Exception(FormatText(texts::NotADevice, {path}));
    // A device or an image file, by its name, as DescribeDevice tells it.
    const bool namedDevice = win32::IsDevicePath(path);
    VolumeLocks locks;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (access == TDeviceAccess::SharedWrite && namedDevice) throw Exception(FormatText(texts::NotAnOwnFile, {path}));
    if (access == TDeviceAccess::SharedWrite) {
        // The caller's own file: read and written, nobody kept out, no volume locked.
        opened = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (opened == INVALID_HANDLE_VALUE) win32::RaiseDeviceOpenError(path, ::GetLastError());
    } else if (access == TDeviceAccess::Read) {
        // Read only; others may keep the disk open for reading and writing (a mounted volume).
        opened = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_NO_BUFFERING, nullptr);
        if (opened == INVALID_HANDLE_VALUE) win32::RaiseDeviceOpenError(path, ::GetLastError());
    } else {
        opened = OpenForWriting(path, TargetOf(path), locks);
    }
    win32::UniqueHandle device(opened);
    FDirect = true;
    if (::GetFileType(device.Get()) != FILE_TYPE_DISK) throw Exception(FormatText(texts::NotADevice, {path}));
    // What the handle holds, asked of the handle: a file's name that now holds no file was swapped meanwhile.
    if (namedDevice) {
        FObject = win32::DeviceObjectOf(device.Get());
    } else if (const std::optional<TOpenedObject> file = win32::FileObjectOf(device.Get())) {
        FObject = *file;
    } else {
        throw Exception(FormatText(texts::DeviceChanged, {path}));
    }
    GET_LENGTH_INFORMATION length {};
    DWORD returned = 0;
    if (namedDevice && ::DeviceIoControl(device.Get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                                         &returned, nullptr)) {
        FSize = length.Length.QuadPart;
        if (const auto sectors = AskSectorSizes(device.Get())) {
            FLogicalSector = sectors->logical;
            FPhysicalSector = sectors->physical;
        }
        FHandle = win32::FromHandle(device.Release());
        FLockedVolumes = locks.Release();
        return;
    }
    // An image file, or a device that tells no length of its own (Wine's \\.\PhysicalDriveN may
    // name a file): its size, and the unit of unbuffered reads on its volume.
    LARGE_INTEGER fileSize {};
    if (!::GetFileSizeEx(device.Get(), &fileSize))
        throw Exception(FormatText(texts::DeviceSizeError, {path, SystemErrorText(static_cast<int>(::GetLastError()))}));
    FImageFile = true;
    FSize = fileSize.QuadPart;
    FLogicalSector = std::min<std::int64_t>(win32::SectorUnitOf(device.Get()), 4096);
    FPhysicalSector = std::max<std::int64_t>(FLogicalSector, 4096);
    FHandle = win32::FromHandle(device.Release());
    FLockedVolumes = locks.Release();
}

TBlockDevice::~TBlockDevice() {
    if (FHandle != -1) ::CloseHandle(win32::ToHandle(FHandle));
    // The volumes last: unlocked once nothing of the probe writes to the disk any more.
    for (const std::intptr_t volume : FLockedVolumes) ::CloseHandle(win32::ToHandle(volume));
}

void TBlockDevice::ReadAt(void* buffer, std::int64_t count, std::int64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // An image's last sector may be cut short: an unbuffered read still asks for whole sectors.
        const std::int64_t left = count - done;
        const std::int64_t asked = std::min<std::int64_t>((left + FLogicalSector - 1) / FLogicalSector * FLogicalSector,
                                                          std::int64_t{1} << 30);
        OVERLAPPED at {};
        const std::int64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        if (asked != left) {
            // The tail goes through an aligned buffer of its own, then only its bytes are kept.
            const TAlignedBuffer bounce(static_cast<std::size_t>(asked));
            auto* aligned = reinterpret_cast<char*>(bounce.Data());
            if (!::ReadFile(win32::ToHandle(FHandle), aligned, static_cast<DWORD>(asked), &read, &at))
                RaiseReadError(::GetLastError());
            if (read == 0) throw Exception(std::string(texts::ReadError));
            const std::int64_t kept = std::min<std::int64_t>(read, left);
            std::copy(aligned, aligned + kept, bytes + done);
            done += kept;
            continue;
        }
        if (!::ReadFile(win32::ToHandle(FHandle), bytes + done, static_cast<DWORD>(asked), &read, &at))
            RaiseReadError(::GetLastError());
        if (read == 0) throw Exception(std::string(texts::ReadError));
        done += read;
    }
}

void TBlockDevice::WriteAt(const void* buffer, std::int64_t count, std::int64_t offset) {
    // Not even tried on a device opened for reading: the scan writes nothing, whoever asks.
    if (FAccess == TDeviceAccess::Read) throw Exception(FormatText(texts::DeviceReadOnly, {FPath}));
    // An image never grows: past its end it is as full as a device is past its own.
    if (FImageFile && (offset < 0 || count > FSize - offset)) RaiseWriteError(ERROR_DISK_FULL);
    const HANDLE device = win32::ToHandle(FHandle);
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t left = count - done;
        const std::int64_t position = offset + done;
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD written = 0;
        if (left < FLogicalSector && FImageFile && position + left == FSize) {
            // An image's last sector, cut short: an unbuffered write takes it whole, from an
            // aligned buffer of its own, and the file is then cut back to its size.
            const TAlignedBuffer bounce(static_cast<std::size_t>(FLogicalSector));
            auto* aligned = reinterpret_cast<char*>(bounce.Data());
            std::fill(aligned, aligned + FLogicalSector, '\0');
            std::copy(bytes + done, bytes + count, aligned);
            if (!::WriteFile(device, aligned, static_cast<DWORD>(FLogicalSector), &written, &at))
                RaiseWriteError(::GetLastError());
            if (written == 0) throw Exception(std::string(texts::WriteError));
            FILE_END_OF_FILE_INFO end {};
            end.EndOfFile.QuadPart = FSize;
            if (!::SetFileInformationByHandle(device, FileEndOfFileInfo, &end, sizeof end))
                RaiseWriteError(::GetLastError());
            return;
        }
        // Whole sectors; a piece that is not one is refused by the system, never padded over a device's bytes.
        const std::int64_t whole = left / FLogicalSector * FLogicalSector;
        const std::int64_t asked = std::min<std::int64_t>(whole > 0 ? whole : left, std::int64_t{1} << 30);
        if (!::WriteFile(device, bytes + done, static_cast<DWORD>(asked), &written, &at))
            RaiseWriteError(::GetLastError());
        if (written == 0) throw Exception(std::string(texts::WriteError));  // nothing taken: asking again would not end
        done += written;
    }
}

void TBlockDevice::Flush() {
    if (FAccess == TDeviceAccess::Read) return;  // nothing was written
    if (!::FlushFileBuffers(win32::ToHandle(FHandle))) RaiseWriteError(::GetLastError());
}

}  // namespace platform
