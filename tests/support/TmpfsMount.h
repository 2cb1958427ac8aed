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

    bool Mounted() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    const std::string& Path() const { return FPath; }
    // Remounts read-only (or back to read-write); false on failure.
    bool SetReadOnly(bool readOnly);

private:
    std::string FPath;
    std::string FWhy;
    std::string FOptions;
    bool FMounted = false;
};

}  // namespace testsupport

// Skips the calling test, saying why, when the mount could not be made.
#define SKIP_UNLESS_MOUNTED(mount)                                              \
    if (!(mount).Mounted()) GTEST_SKIP() << "tmpfs not mounted: " << (mount).Why()
