#pragma once
// A fresh folder under the temporary folder, removed with everything in it.
#include <string>

#include "platform/HostPlatform.h"

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path() + the host's separator + relative.
    std::string operator/(const std::string& relative) const {
        return FPath + platform::HostPathSeparator + relative;
    }

    // Writes `size` bytes of `fill` to `relative`, creating parent folders.
    // `relative` may use '/' on every host; the path made comes back with the
    // host's separators.
    std::string WriteFile(const std::string& relative, long long size, char fill = 'x') const;
    std::string MakeDir(const std::string& relative) const;

private:
    std::string FPath;
};

}  // namespace testsupport
