#pragma once
// The one block buffer of a test: 524,288 bytes, aligned to 4,096 so that an
// unbuffered read or write of the medium can use it as it is.
#include <cstdint>
#include <memory>
#include <new>

#include "engine/TestObserver.h"

namespace engine {

inline constexpr std::align_val_t BlockAlignment{4096};

struct TAlignedBlockDelete {
    void operator()(std::uint8_t* block) const { ::operator delete[](block, BlockAlignment); }
};

using TBlockBuffer = std::unique_ptr<std::uint8_t[], TAlignedBlockDelete>;

inline TBlockBuffer MakeBlockBuffer() {
    return TBlockBuffer(static_cast<std::uint8_t*>(::operator new[](BlockSize, BlockAlignment)));
}

}  // namespace engine
