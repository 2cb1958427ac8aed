#pragma once
// The system services a test may replace: the tick count and the free space of a drive.
// The program passes RealSystemServices(); a test passes a subclass of its own.
#include <cstdint>
#include <string>

namespace platform {

class SystemServices {
public:
    virtual ~SystemServices() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual std::uint32_t TickCount() const;
    // Bytes free for the calling user on the drive whose root is given, or -1.
    virtual std::int64_t FreeSpace(const std::string& driveRoot) const;
};

// The real services; stateless, shared by the whole program.
const SystemServices& RealSystemServices();

}  // namespace platform
