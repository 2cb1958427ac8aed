#include "platform/Privileges.h"

#include <cstdlib>

#include <unistd.h>

namespace platform {

TGivenRights GivenRights() {
    if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) return TGivenRights::Other;
    if (::geteuid() != 0) return TGivenRights::None;
    // pkexec and sudo name the user they act for; a root login sets neither.
    if (std::getenv("PKEXEC_UID") != nullptr) return TGivenRights::Other;
    if (std::getenv("SUDO_UID") != nullptr) return TGivenRights::Sudo;
    return TGivenRights::None;
}

}  // namespace platform
