/*
 * The POSIX helpers for the file-count tests: open descriptors are counted through /proc, and
 * entries are hidden by their names.
 */
#include "FileCountTestSupport.h"

#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

long OpenHandleCount() {
    // The listing's own descriptor is counted too, so only the difference between two calls means
    // something.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// Hidden by a leading dot.
void MakeHiddenEntries(const testsupport::TempDir& dir, const std::string& folder, int& files) {
    dir.WriteFile(folder + "/.hidden-file", 1);
    dir.WriteFile(folder + "/.hidden-folder/4", 1);
    files += 2;
}
