#pragma once
// The one block buffer of a test: 524,288 bytes that an unbuffered read or
// write of the medium can use as they are.
#include "engine/TestObserver.h"
#include "platform/AlignedBuffer.h"

namespace engine {

using TBlockBuffer = platform::TAlignedBuffer;

inline TBlockBuffer MakeBlockBuffer() { return TBlockBuffer(BlockSize); }

}  // namespace engine
