#pragma once
// A whole device, a partition or an image file, opened past every cache (POSIX
// O_DIRECT, falling back to buffered reads where it is refused; Windows
// FILE_FLAG_NO_BUFFERING): its size, its sector sizes, reads and writes at
// aligned offsets. Read-only unless opened for the capacity probe, which holds
// it exclusively (POSIX O_EXCL on a device, an exclusive lock on an image file
// that no loop device shows; Windows: its volumes locked and dismounted, an
// image file shared for reading only). Read-only opens still work meanwhile.
// The handle closes with the object. Every failure is raised as
// platform::Exception with the user's text.
#include "platform/AlignedBuffer.h"
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform {

// The system refused to open the device for lack of rights (not root, not administrator).
class AccessDeniedError : public Exception {
public:
    using Exception::Exception;
};

// The device is no longer there (pulled out, detached): no later read can succeed.
class DeviceGoneError : public Exception {
public:
    using Exception::Exception;
};

// Another program holds the device (a mounted file system, another exclusive
// user, an image attached to a loop device): it cannot be opened exclusively.
class DeviceBusyError : public Exception {
public:
    using Exception::Exception;
};

// What a path named when it was looked at, or what a handle holds: a device by its
// number (POSIX major and minor), an image file by its file system's device and its
// inode. Two looks at one path that give two of these differently were not of one thing.
struct TOpenedObject {
    bool imageFile = false;
    std::uint64_t device = 0;  // the device's number; an image: its file system's
    std::uint64_t inode = 0;   // an image file's; 0 for a device

    bool operator==(const TOpenedObject&) const = default;
};

enum class TDeviceAccess {
    Read,            // never written: the surface scan
    ExclusiveWrite,  // read and written, nobody else may write meanwhile: the capacity probe
    // Read and written, others not kept out: a regular file the caller made for itself (the
    // benchmark's test file), never a device, which this refuses.
    SharedWrite,
};

class TBlockDevice {
public:
    // Buffers given to ReadAt start at a multiple of this, whatever the device.
    static constexpr std::int64_t BufferAlignment = static_cast<std::int64_t>(TAlignedBuffer::Alignment);

    // Raises AccessDeniedError, or Exception for a path that does not exist or
    // that is neither a device of storage nor a regular file (a directory,
    // /dev/null), with the reason. The path is looked at, then opened once, and
    // the handle must hold what was looked at: a path swapped in between (for a
    // link, a FIFO, another file) is refused, never read or written.
    // ExclusiveWrite also raises DeviceBusyError when another program holds it.
    explicit TBlockDevice(const std::string& path, TDeviceAccess access = TDeviceAccess::Read);
    ~TBlockDevice();
    TBlockDevice(const TBlockDevice&) = delete;
    TBlockDevice& operator=(const TBlockDevice&) = delete;

    const std::string& Path() const { return FPath; }
    std::int64_t Size() const { return FSize; }
    // The smallest unit a read may address, and the one the medium writes whole.
    std::int64_t LogicalSector() const { return FLogicalSector; }
    std::int64_t PhysicalSector() const { return FPhysicalSector; }
    // True when the reads bypass the system's cache.
    bool Unbuffered() const { return FDirect; }
    bool IsImageFile() const { return FImageFile; }
    // What the handle holds, taken from the handle itself, never from the path.
    const TOpenedObject& Object() const { return FObject; }

    // Reads `count` bytes at `offset` (both multiples of LogicalSector(), `buffer`
    // aligned to BufferAlignment; the end of the device may cut the last sector
    // of an image file short). Raises DeviceGoneError when the device has gone,
    // else Exception "Erreur de lecture du flux. <reason>".
    void ReadAt(void* buffer, std::int64_t count, std::int64_t offset);
    // Writes `count` bytes at `offset`, as ReadAt reads them (ExclusiveWrite only;
    // on a device opened for reading it writes nothing and raises Exception). An
    // image file never grows: bytes past its end are refused as a full device
    // refuses them. Raises DeviceGoneError when the device has gone, else
    // Exception "Erreur d'écriture dans le flux. <reason>".
    void WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
    // What was written reaches the medium, the drive's own cache included. Raises
    // as WriteAt. Does nothing on a device opened for reading.
    void Flush();

private:
    friend class TIoQueue;  // queues its requests on the handle itself (QueuedIo.h)

    std::string FPath;
    std::intptr_t FHandle = -1;
    std::int64_t FSize = 0;
    std::int64_t FLogicalSector = 512;
    std::int64_t FPhysicalSector = 4096;
    TDeviceAccess FAccess = TDeviceAccess::Read;
    // Windows: the disk's volumes, locked and dismounted while it is held for writing.
    std::vector<std::intptr_t> FLockedVolumes;
    bool FDirect = false;
    bool FImageFile = false;
    TOpenedObject FObject;
};

}  // namespace platform
