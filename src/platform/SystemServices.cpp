/*
 * Hands both queries on to the free functions of SystemCalls.h.
 */
#include "platform/SystemServices.h"

#include "platform/SystemCalls.h"

namespace platform {

// Without the qualifier the name would find this method and recurse.
std::uint32_t SystemServices::TickCount() const { return platform::TickCount(); }

std::int64_t SystemServices::FreeSpace(const std::string& driveRoot) const {
    return FreeSpaceForCaller(driveRoot);
}

const SystemServices& RealSystemServices() {
    static const SystemServices services;
    return services;
}

}  // namespace platform
