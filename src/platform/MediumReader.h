#pragma once
// Reads pieces of a file from its medium, past every cache, while the file may
// still be open for writing elsewhere in the program: what a check needs to see
// what the drive kept, not what the system remembers of what was written. On
// POSIX the file is opened with O_DIRECT where its file system takes it,
// otherwise each piece is first written out and dropped from the cache; on
// Windows it is read unbuffered (the writer must share reading: fmShareRead).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TMediumReader {
public:
    // The unit of offsets, lengths and buffer addresses that every medium takes.
    static constexpr std::int64_t Unit = 4096;

    // Raises platform::Exception "Impossible d'ouvrir le fichier ..." with the reason.
    explicit TMediumReader(const std::string& fileName);
    ~TMediumReader();
    TMediumReader(const TMediumReader&) = delete;
    TMediumReader& operator=(const TMediumReader&) = delete;

    // Reads `count` bytes at `offset` (both multiples of Unit, `buffer` aligned
    // to Unit). Raises "Erreur de lecture du flux. <reason>" when the medium
    // refuses, or when the file ends before (it holds fewer bytes than written).
    void ReadAt(void* buffer, std::int64_t count, std::int64_t offset);

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::intptr_t FHandle = -1;
    bool FDirect = false;              // POSIX: opened with O_DIRECT
    std::vector<std::byte> FBounce;    // Windows: sectors larger than Unit
    std::int64_t FSectorUnit = Unit;   // Windows: the medium's unit of unbuffered reads
};

}  // namespace platform
