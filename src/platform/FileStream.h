#pragma once
// A file stream over one OS file handle, closed by the destructor in every case.
// Every failure is raised as platform::Exception with the user's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Open modes. The values of the first two are the classic stream modes.
inline constexpr std::uint32_t fmOpenRead = 0x0000;   // existing file, read only, no sharing
inline constexpr std::uint32_t fmCreate = 0xFFFF;     // created anew or emptied, read and write
inline constexpr std::uint32_t fmNoFollow = 0x10000;  // refuse to open through a symbolic link
inline constexpr std::uint32_t fmShareRead = 0x20000; // others may read the file meanwhile (Windows; POSIX always)

class TFileStream {
public:
    // Opening a file for reading also makes the reads reach the medium: on
    // POSIX the file's clean cached pages are dropped and the file is declared
    // read once, from start to end; on Windows it is read past the system
    // cache. The access time is left alone where the system allows it.
    TFileStream(const std::string& fileName, std::uint32_t mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    std::int64_t Read(void* buffer, std::int64_t count);
    // Reads exactly `count` bytes or raises "Erreur de lecture du flux".
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly `count` bytes or raises "Erreur d'écriture dans le flux"
    // with the system's reason: as a FileTooLargeError when the file system's
    // largest file size (or the process's file size limit) stopped it, as a
    // DriveFullError when the drive or the user's quota is full.
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Keeps what was written flowing to the medium while the writes go on: the
    // bytes written since the last call start on their way, and those of the
    // call before are waited for. So the cache never holds more than a few MiB
    // of the file unwritten, the pace of the writes is the medium's, and a
    // final FlushToMedium (or a stop) never waits on a whole drive's worth.
    // Raises the write error, with its reason, when the medium refuses them.
    void WriteBehind();
    // The bytes from the start known to be on the medium (POSIX: those
    // WriteBehind waited for); Windows: all those written, since a read past
    // the cache first writes out what the cache holds of its range.
    std::int64_t OnMediumTo() const;
    // Cuts the file (or extends it) to `size` bytes and moves the position there.
    void SetSize(std::int64_t size);

    std::int64_t Size() const;
    // The size found when the file was opened for reading, without asking the
    // system again; Size() for a stream that did not keep it.
    std::int64_t OpenedSize() const { return FOpenedSize >= 0 ? FOpenedSize : Size(); }
    std::int64_t Position() const { return FPosition; }

    // Makes what was written durable on the medium and drops it from the cache,
    // so a later read of the file reads the medium. Raises the write error on failure.
    void FlushToMedium();

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::int64_t FPosition = 0;
    std::intptr_t FHandle = -1;
    std::int64_t FOpenedSize = -1;  // kept by backends that learn it at the opening
    std::int64_t FWrittenOutTo = 0;  // WriteBehind: the start of the bytes not yet on their way
    std::int64_t FWaitedTo = 0;      // WriteBehind: bytes known to be on the medium
    // Windows reads past the cache move whole sectors of this many bytes;
    // `FBounce` takes those that do not fit the caller's buffer as they are.
    std::int64_t FSectorUnit = 0;
    std::vector<std::byte> FBounce;
};

}  // namespace platform
