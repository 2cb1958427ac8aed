/*
 * Ties one faultfs daemon serving an image to at most one loop drive on it. Attach() and Format()
 * both drop the old drive, build a new one with direct I/O and hand it to Keep(), which decides
 * success and records the reason for a failure.
 */
#include "faultfs/FaultImageMount.h"

#include <sys/stat.h>

namespace testsupport {

FaultImageMount::FaultImageMount(const std::string& medium)
    : FDaemon(medium, FaultFsMount::Serving::Image), FWhy(FDaemon.Why()) {}

FaultImageMount::~FaultImageMount() {
    FLoop.reset();  // the file system and the device first: they hold the image open
}

std::int64_t FaultImageMount::BackingBytesAllocated() const {
    struct stat st {};
    if (::stat((FDaemon.StateFolder() + "/backing").c_str(), &st) != 0) return -1;
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

bool FaultImageMount::Attach(bool readOnly) {
    FLoop.reset();
    LoopAttachment how;
    how.directIo = true;
    how.readOnly = readOnly;
    return Keep(std::make_unique<LoopDrive>(ImagePath(), how));
}

bool FaultImageMount::Format(const std::string& fileSystem, const std::string& mkfs, const std::string& mountOptions) {
    FLoop.reset();
    LoopAttachment how;
    how.directIo = true;
    return Keep(std::make_unique<LoopDrive>(ImagePath(), how, fileSystem, mkfs, mountOptions));
}

// Takes the drive over even when it failed, so a failed call leaves FLoop set; success has to be
// read from the result.
bool FaultImageMount::Keep(std::unique_ptr<LoopDrive> loop) {
    FLoop = std::move(loop);
    const bool ready = FLoop->Attached() && FLoop->Why().empty();
    if (!ready) FWhy = FLoop->Why();
    return ready;
}

std::string FaultImageMount::Device() const { return FLoop ? FLoop->Device() : std::string(); }

std::string FaultImageMount::Path() const { return FLoop ? FLoop->Path() : std::string(); }

}  // namespace testsupport
