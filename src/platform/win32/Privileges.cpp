/*
 * Reports no given rights on Windows, whatever the process holds.
 */
#include "platform/Privileges.h"

namespace platform {

TGivenRights GivenRights() { return TGivenRights::None; }

}  // namespace platform
