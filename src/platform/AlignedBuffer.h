#pragma once
// Memory that an unbuffered read or write takes as it is: O_DIRECT and
// FILE_FLAG_NO_BUFFERING want the buffer's start aligned to the sector, and
// 4,096 bytes covers every sector size met. The bytes are left as they come.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace platform {

class TAlignedBuffer {
public:
    static constexpr std::size_t Alignment = 4096;

    TAlignedBuffer() = default;
    explicit TAlignedBuffer(std::size_t size)
        : FBytes(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{Alignment}))), FSize(size) {}

    std::uint8_t* Data() const { return FBytes.get(); }
    std::size_t Size() const { return FSize; }
    std::uint8_t& operator[](std::size_t index) const { return FBytes[index]; }
    explicit operator bool() const { return FBytes != nullptr; }

private:
    struct TDelete {
        void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{Alignment}); }
    };
    std::unique_ptr<std::uint8_t[], TDelete> FBytes;
    std::size_t FSize = 0;
};

}  // namespace platform
