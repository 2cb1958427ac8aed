#pragma once
// The block-image mode of faultfs: serves one file, "image", over the medium
// the state folder describes (see FaultImage.h). Returns fuse_main's status.
#include <string>

namespace faultfs {

int ServeImage(const char* program, const std::string& stateFolder, const char* mountPoint);

}  // namespace faultfs
