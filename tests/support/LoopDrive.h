#pragma once
// A real file system on a loop device for one test: an image file of a given
// size, attached to a free loop device, formatted by a mkfs command, mounted on
// a fresh folder; unmounted, detached and deleted in every case. The loop
// device's own counters (/sys/block/loopN/stat) tell what reached the "medium".
// Needs root and the mkfs command: Mounted() is false otherwise, with the
// reason in Why(). It can also attach an image someone else made and keeps
// (a faulty one served by faultfs), with direct I/O or read-only, with or
// without a file system.
#include <cstdint>
#include <string>

namespace testsupport {

struct LoopAttachment {
    bool directIo = false;  // the device reads and writes the image past the page cache
    bool readOnly = false;
    // 0: a file system goes on the device itself. N: the image holds a partition
    // table, the device shows its partitions (--partscan, or partx where the
    // kernel does not read that kind of table), and the file system
    // goes on partition N.
    int partition = 0;
};

// Writes an MS-DOS partition table into the first sector of `image`: one Linux
// partition from sector `start` over `sectors` sectors of 512 bytes. False
// when the image could not be written.
bool WritePartitionTable(const std::string& image, std::uint32_t start, std::uint32_t sectors);

class LoopDrive {
public:
    // `mkfs`: the command that formats it, the device's path appended
    // ("mkfs.ext4 -q -F"); `mountOptions`: as for mount -o ("" for none).
    LoopDrive(std::int64_t sizeBytes, const std::string& fileSystem, const std::string& mkfs,
              const std::string& mountOptions = "");
    // Attaches `image`, which stays where it is when the drive goes; formats and
    // mounts it when `fileSystem` is not empty. Direct I/O asked for and not
    // granted by the kernel is a failure.
    LoopDrive(const std::string& image, LoopAttachment how, const std::string& fileSystem = "",
              const std::string& mkfs = "", const std::string& mountOptions = "");
    ~LoopDrive();
    LoopDrive(const LoopDrive&) = delete;
    LoopDrive& operator=(const LoopDrive&) = delete;

    bool Attached() const { return !FDevice.empty(); }
    bool Mounted() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    const std::string& Path() const { return FPath; }      // the mount point
    const std::string& Device() const { return FDevice; }  // "/dev/loop3"
    // The partition of the attachment's `partition`, once it has appeared ("/dev/loop3p1"); else the device.
    const std::string& FileSystemDevice() const { return FFileSystemDevice; }
    // Sectors of 512 bytes the device has read and written since it was attached; -1 if unknown.
    std::int64_t SectorsRead() const;
    std::int64_t SectorsWritten() const;
    // ext4 only (debugfs, dumpe2fs): unmounts, overwrites some bytes in the
    // middle of block `blockIndex` of `folder` (a path from the file system's
    // root) so that its checksum no longer matches, and mounts again, as a
    // failing disk damages a folder. An empty text on success, else why not.
    std::string DamageFolderBlock(const std::string& folder, int blockIndex);

private:
    std::int64_t StatField(int index) const;
    bool Attach(LoopAttachment how);
    bool FormatAndMount(const std::string& fileSystem, const std::string& mkfs, const std::string& mountOptions);
    bool Mount();

    std::string FImage;
    std::string FDevice;
    std::string FFileSystemDevice;
    std::string FPath;
    std::string FWhy;
    std::string FFileSystem;
    std::string FMountOptions;
    bool FMounted = false;
    bool FOwnsImage = false;
    int FHolder = -1;  // the device, open
};

}  // namespace testsupport
