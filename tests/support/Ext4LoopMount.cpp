/*
 * Gives a test an ext4 file system of its own, held in an image file under /tmp and mounted
 * through a loop device. The constructor makes the folder, image, file system, device and mount in
 * that order and stops at the first failure it detects, leaving the reason in why_. The destructor
 * undoes whatever was reached, judging by mounted_, device_ and work_. DamageFolderBlock
 * overwrites part of a folder's block in the image between an unmount and a new mount.
 */
#include "support/Ext4LoopMount.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

// What `command` prints on standard output; false when it fails.
bool Capture(const std::string& command, std::string& output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::array<char, 4096> buffer {};
    output.clear();
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
    // The exit status is known only here, so output may hold text even when the answer is false;
    // callers that add 2>&1 use it as the reason.
    return ::pclose(pipe) == 0;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

Ext4LoopMount::Ext4LoopMount(std::int64_t sizeBytes, const std::string& mkfsOptions) {
    if (::geteuid() != 0) {
        why_ = "a loop device needs root";
        return;
    }
    std::string pattern = "/tmp/disktest-ext4-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    work_ = pattern;
    image_ = work_ + "/image";
    mountPoint_ = work_ + "/mnt";
    std::error_code error;
    std::filesystem::create_directory(mountPoint_, error);
    std::ofstream(image_).close();
    // Growing an empty file leaves it sparse: the disk space is taken only as blocks are written.
    std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(sizeBytes), error);
    std::string output;
    if (error || !Capture("mkfs.ext4 -q -F " + mkfsOptions + " '" + image_ + "' 2>&1", output)) {
        why_ = "mkfs.ext4: " + (error ? error.message() : output);
        return;
    }
    if (!Capture("losetup -f --show '" + image_ + "' 2>&1", output)) {
        why_ = "losetup: " + output;
        return;
    }
    // losetup ends the device's name with a line break, which would spoil the mount call and later
    // commands.
    device_ = Trimmed(output);
    mounted_ = Mount();
}

Ext4LoopMount::~Ext4LoopMount() {
    // The order matters: a mounted device stays busy, and the image is in use until the device is
    // detached.
    if (mounted_) ::umount2(mountPoint_.c_str(), 0);
    std::string output;
    if (!device_.empty()) Capture("losetup -d " + device_ + " 2>&1", output);
    if (!work_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(work_, error);
    }
}

bool Ext4LoopMount::Mount() {
    // errors=continue: a damaged block is reported to its reader, the file system stays writable.
    if (::mount(device_.c_str(), mountPoint_.c_str(), "ext4", 0, "errors=continue") != 0) {
        why_ = std::string("mount: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::int64_t Ext4LoopMount::SectorsRead() const {
    const std::string name = device_.substr(device_.find_last_of('/') + 1);
    std::ifstream stat("/sys/block/" + name + "/stat");
    // The third field of the stat line is the sectors read, in units of 512 bytes; it stays -1
    // when the file cannot be opened.
    std::int64_t readsCompleted = 0, readsMerged = 0, sectorsRead = -1;
    stat >> readsCompleted >> readsMerged >> sectorsRead;
    return sectorsRead;
}

// Returns "" on success, otherwise the reason. Unmounting first writes pending changes to the
// image and drops the kernel's cached copy of the folder.
std::string Ext4LoopMount::DamageFolderBlock(const std::string& folder, int blockIndex) {
    if (!mounted_) return "not mounted";
    if (::umount2(mountPoint_.c_str(), 0) != 0) return std::string("umount: ") + std::strerror(errno);
    mounted_ = false;
    std::string blocks, blockSizeText;
    if (!Capture("debugfs -R 'blocks " + folder + "' '" + image_ + "' 2>/dev/null", blocks) ||
        !Capture("dumpe2fs -h '" + image_ + "' 2>/dev/null | sed -n 's/^Block size: *//p'", blockSizeText))
        return "debugfs or dumpe2fs failed";
    std::istringstream list(blocks);
    std::vector<long long> numbers;
    for (long long number = 0; list >> number;) numbers.push_back(number);
    const long long blockSize = std::atoll(blockSizeText.c_str());
    if (blockIndex >= static_cast<int>(numbers.size()) || blockSize <= 0)
        return "the folder has " + std::to_string(numbers.size()) + " blocks";
    const int fd = ::open(image_.c_str(), O_WRONLY);
    if (fd < 0) return std::string("open: ") + std::strerror(errno);
    const std::string garbage = "DAMAGED-BLOCK-DAMAGED-BLOCK";
    // A third of the way into the block: for block 10 of 4096 bytes, 40960 + 1365 = 42325, and the
    // 27 bytes end well inside it.
    const off_t offset = static_cast<off_t>(numbers[static_cast<std::size_t>(blockIndex)] * blockSize + blockSize / 3);
    const bool written = ::pwrite(fd, garbage.data(), garbage.size(), offset) == static_cast<ssize_t>(garbage.size());
    ::close(fd);
    if (!written) return "pwrite failed";
    // The loop device's cache of the image must not hide the change from the new mount.
    std::string output;
    Capture("blockdev --flushbufs " + device_ + " 2>&1", output);
    mounted_ = Mount();
    return mounted_ ? "" : why_;
}

}  // namespace testsupport
