#pragma once
// Saving a whole small file, such as a report, so that a failure leaves nothing behind.
#include <string>
#include <string_view>

namespace platform {

// Writes `contents` as the file `path`: first into a new file beside it, which
// is then put on the medium and renamed to `path`, replacing a file of that
// name. On any failure the new file is removed, a file already named `path` is
// left as it was, and platform::Exception is raised with the save text and the
// system's reason.
void SaveWholeFile(const std::string& path, std::string_view contents);

}  // namespace platform
