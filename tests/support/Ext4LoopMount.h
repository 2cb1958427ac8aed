#pragma once
// An ext4 file system on a loop device, over an image file this helper creates,
// mounted on a fresh folder for one test; unmounted, detached and deleted in
// every case. A real block device whose reads the kernel counts, and whose
// blocks a test may damage. Needs root, losetup, mkfs.ext4 and debugfs:
// Mounted() is false otherwise, with the reason in Why(). POSIX only.
#include <cstdint>
#include <string>

namespace testsupport {

class Ext4LoopMount {
public:
    // `mkfsOptions` are added to mkfs.ext4's command line.
    explicit Ext4LoopMount(std::int64_t sizeBytes, const std::string& mkfsOptions = "");
    ~Ext4LoopMount();
    Ext4LoopMount(const Ext4LoopMount&) = delete;
    Ext4LoopMount& operator=(const Ext4LoopMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return mountPoint_; }

    // Sectors of 512 bytes read from the device so far (/sys/block/loopN/stat, field 3).
    std::int64_t SectorsRead() const;
    // Unmounts, overwrites some bytes in the middle of block `blockIndex` of
    // `folder` (a path from the file system's root) so that its checksum no
    // longer matches, and mounts again. An empty text on success, else why not.
    std::string DamageFolderBlock(const std::string& folder, int blockIndex);

private:
    bool Mount();

    std::string work_;  // holds the image and the mount point
    std::string image_;
    std::string mountPoint_;
    std::string device_;  // /dev/loopN
    std::string why_;
    bool mounted_ = false;
};

}  // namespace testsupport
