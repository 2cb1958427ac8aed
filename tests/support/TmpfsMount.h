#pragma once
// A tmpfs of a given size mounted on a fresh folder for one test, unmounted in
// every case. Needs root: Mounted() is false otherwise, with the reason in Why().
#include <cstdint>
#include <string>

namespace testsupport {

class TmpfsMount {
public:
    explicit TmpfsMount(std::int64_t sizeBytes, const std::string& extraOptions = "");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }
    // Remounts read-only (or back to read-write); false on failure.
    bool SetReadOnly(bool readOnly);

private:
    std::string path_;
    std::string why_;
    std::string options_;
    bool mounted_ = false;
};

}  // namespace testsupport

// Skips the calling test, saying why, when the mount could not be made.
#define SKIP_UNLESS_MOUNTED(mount)                                              \
    if (!(mount).Mounted()) GTEST_SKIP() << "tmpfs not mounted: " << (mount).Why()
