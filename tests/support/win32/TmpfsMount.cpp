#include "support/TmpfsMount.h"

namespace testsupport {

// Windows mounts no tmpfs: the tests that need a fresh file system of a given
// size say so and are skipped. The Windows pass maps one drive of known size
// instead (support/win32/SizedDrive.h), and drives the program on it.
TmpfsMount::TmpfsMount(std::int64_t, const std::string&) : FWhy("Windows has no tmpfs to mount") {}
TmpfsMount::~TmpfsMount() = default;
bool TmpfsMount::SetReadOnly(bool) { return false; }

}  // namespace testsupport
