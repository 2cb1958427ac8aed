#pragma once
// A faulty block image for one test: faultfs serves one file, "image", over a
// medium the test describes (tests/faultfs/FaultImage.h: size, wrap, limbo,
// eio, slow, cache, ...), stored sparsely, so that a claimed 2 TB costs what
// is written. The image can be attached to a loop device with direct I/O,
// and that device formatted and mounted, as a counterfeit or failing stick.
// Everything is unmounted, detached and removed in every case; the daemon
// ends, and unmounts, when the test process dies without cleaning up.
// Mounted() is false, with the reason in Why(), where the daemon cannot run
// (no /dev/fuse, not root, ...): the test then skips and says so.
#include <cstdint>
#include <memory>
#include <string>

#include "faultfs/FaultFsMount.h"
#include "support/LoopDrive.h"

namespace testsupport {

class FaultImageMount {
public:
    // How sticks come formatted: the file system's metadata packed at the start.
    static constexpr const char* StickExt4 = "mkfs.ext4 -q -F -E packed_meta_blocks=1";

    explicit FaultImageMount(const std::string& medium);
    ~FaultImageMount();
    FaultImageMount(const FaultImageMount&) = delete;
    FaultImageMount& operator=(const FaultImageMount&) = delete;

    bool Mounted() const { return FDaemon.Mounted(); }
    const std::string& Why() const { return FWhy; }
    // The image file, as the daemon serves it.
    std::string ImagePath() const { return FDaemon / "image"; }
    // Bytes the backing file really takes on the disk below.
    std::int64_t BackingBytesAllocated() const;

    // Attaches the image to a free loop device with direct I/O (read-only if
    // asked); false, with the reason in Why(), when it cannot. One at a time:
    // a second call first detaches the first device.
    bool Attach(bool readOnly = false);
    // Attaches the image read-write, formats it with `mkfs` and mounts it.
    bool Format(const std::string& fileSystem = "ext4", const std::string& mkfs = StickExt4,
                const std::string& mountOptions = "");
    // Detaches the loop device, as a stick pulled out; the image stays served.
    void Detach() { FLoop.reset(); }
    // "/dev/loop3", or empty before Attach() or Format().
    std::string Device() const;
    // The mount point of the file system Format() made.
    std::string Path() const;

    // Replaces the daemon's control: "vanish" makes every later request fail,
    // as a stick that was pulled out.
    void SetControl(const std::string& text) const { FDaemon.SetControl(text); }
    void Vanish() const { SetControl("vanish"); }
    // The n-th read (or write) from now on that touches the byte at `offset`
    // waits before it reaches the medium, until Release(): the program that
    // made it is then known to be there.
    enum class Request { Read, Write };
    void Hold(Request request, std::int64_t offset, int nth) const {
        SetControl(std::string("hold ") + (request == Request::Write ? "write " : "read ") + std::to_string(offset) +
                   " " + std::to_string(nth));
    }
    // The n-th read (or write) from now on, wherever it goes.
    void HoldAny(Request request, int nth) const {
        SetControl(std::string("hold ") + (request == Request::Write ? "write" : "read") + " any " + std::to_string(nth));
    }
    // Waits until a request is held (true), or a minute has gone by (false).
    bool WaitUntilHeld() const { return FDaemon.WaitUntilHeld(); }
    bool IsHeld() const { return FDaemon.IsHeld(); }
    void Release() const { SetControl("release"); }

private:
    bool Keep(std::unique_ptr<LoopDrive> loop);

    FaultFsMount FDaemon;  // outlives the loop device, which holds its image open
    std::unique_ptr<LoopDrive> FLoop;
    std::string FWhy;
};

}  // namespace testsupport

#define MOUNT_IMAGE_OR_SKIP(mount, medium)      \
    testsupport::FaultImageMount mount(medium); \
    if (!mount.Mounted()) GTEST_SKIP() << "faulty image not served: " << mount.Why()
