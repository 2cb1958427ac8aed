#pragma once
// A file stream over one OS file handle, closed by the destructor in every case.
// Every failure is raised as platform::Exception with the user's text.
#include <cstdint>
#include <string>

namespace platform {

// Open modes. The values of the first two are the classic stream modes.
inline constexpr std::uint32_t fmOpenRead = 0x0000;   // existing file, read only, no sharing
inline constexpr std::uint32_t fmCreate = 0xFFFF;     // created anew or emptied, read and write
inline constexpr std::uint32_t fmNoFollow = 0x10000;  // refuse to open through a symbolic link

class TFileStream {
public:
    // Opening a file for reading also tells the system the file is read once,
    // from start to end, and drops its clean cached pages, so the reads reach
    // the medium. The access time is left alone where the system allows it.
    TFileStream(const std::string& fileName, std::uint32_t mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    std::int64_t Read(void* buffer, std::int64_t count);
    // Reads exactly `count` bytes or raises "Erreur de lecture du flux".
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly `count` bytes or raises "Erreur d'écriture dans le flux".
    void WriteBuffer(const void* buffer, std::int64_t count);

    std::int64_t Size() const;
    std::int64_t Position() const { return position_; }

    // Makes what was written durable on the medium and drops it from the cache,
    // so a later read of the file reads the medium. Raises the write error on failure.
    void FlushToMedium();

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    std::int64_t position_ = 0;
    std::intptr_t handle_ = -1;
};

}  // namespace platform
