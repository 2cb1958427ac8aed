#pragma once
// The faulty file system (faultfs) mounted on a fresh folder for one test.
// The destructor unmounts it and ends its daemon in every case; the daemon
// also ends, and unmounts, when the test process dies without cleaning up.
// A daemon that failed on its own (a crash, a sanitizer report) ends the test
// process with the daemon's output, since what the test saw cannot be trusted.
// Mounted() is false, with the reason in Why(), where it cannot be mounted
// (no /dev/fuse, not root, ...): the test then skips and says so.
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class FaultFsMount {
public:
    // What the daemon serves: a tree of files, or one block image (FaultImageMount).
    enum class Serving { Tree, Image };

    // `description`: the tree and its faults, as tests/faultfs/FaultTree.h describes,
    // or the image's medium, as tests/faultfs/FaultImage.h does.
    explicit FaultFsMount(const std::string& description, Serving serving = Serving::Tree);
    ~FaultFsMount();
    FaultFsMount(const FaultFsMount&) = delete;
    FaultFsMount& operator=(const FaultFsMount&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    // The mount point, the root of the drive.
    const std::string& Path() const { return FMountPoint; }
    std::string operator/(const std::string& relative) const { return FMountPoint + "/" + relative; }

    // The daemon's own folder: its description, control, log and (images) backing file.
    const std::string& StateFolder() const { return FStateFolder; }

    // Replaces what the daemon reads as its control: "free <bytes>", "free fail", "release"
    // (trees); "vanish" (images).
    void SetControl(const std::string& text) const;
    // True while a read or a write is held.
    bool IsHeld() const;
    // Waits until a read or a write is held (true), or a minute has gone by (false).
    bool WaitUntilHeld() const;
    // The requests that would have changed the drive, one a line, in order.
    std::vector<std::string> Changes() const;

private:
    void Unmount();

    std::string FStateFolder;
    std::string FMountPoint;
    std::string FWhy;
    pid_t FDaemon = -1;
    bool FMounted = false;
};

}  // namespace testsupport
