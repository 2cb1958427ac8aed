#include "faultfs/FaultImageMount.h"

#include <sys/stat.h>

namespace testsupport {

FaultImageMount::FaultImageMount(const std::string& medium)
    : daemon_(medium, FaultFsMount::Serving::Image), why_(daemon_.Why()) {}

FaultImageMount::~FaultImageMount() {
    loop_.reset();  // the file system and the device first: they hold the image open
}

std::int64_t FaultImageMount::BackingBytesAllocated() const {
    struct stat st {};
    if (::stat((daemon_.StateFolder() + "/backing").c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

bool FaultImageMount::Attach(bool readOnly) {
    loop_.reset();
    LoopAttachment how;
    how.directIo = true;
    how.readOnly = readOnly;
    return Keep(std::make_unique<LoopDrive>(ImagePath(), how));
}

bool FaultImageMount::Format(const std::string& fileSystem, const std::string& mkfs, const std::string& mountOptions) {
    loop_.reset();
    LoopAttachment how;
    how.directIo = true;
    return Keep(std::make_unique<LoopDrive>(ImagePath(), how, fileSystem, mkfs, mountOptions));
}

bool FaultImageMount::Keep(std::unique_ptr<LoopDrive> loop) {
    loop_ = std::move(loop);
    const bool ready = loop_->Attached() && loop_->Why().empty();
    if (!ready) why_ = loop_->Why();
    return ready;
}

std::string FaultImageMount::Device() const { return loop_ ? loop_->Device() : std::string(); }

std::string FaultImageMount::Path() const { return loop_ ? loop_->Path() : std::string(); }

}  // namespace testsupport
