#include "support/LoopDrive.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs a shell command; its output, and whether it succeeded.
bool RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    return ::pclose(pipe) == 0;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string MakeFolder(const std::string& pattern) {
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return ::mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}

}  // namespace

bool WritePartitionTable(const std::string& image, std::uint32_t start, std::uint32_t sectors) {
    unsigned char mbr[512] = {};
    unsigned char* entry = mbr + 446;
    entry[4] = 0x83;
    for (int i = 0; i < 4; ++i) {
        entry[8 + i] = static_cast<unsigned char>(start >> (8 * i));
        entry[12 + i] = static_cast<unsigned char>(sectors >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
    return out.good();
}

LoopDrive::LoopDrive(std::int64_t sizeBytes, const std::string& fileSystem, const std::string& mkfs,
                     const std::string& mountOptions) {
    if (::geteuid() != 0) {
        FWhy = "a loop device needs root";
        return;
    }
    FPath = MakeFolder("/tmp/disktest-loop-XXXXXX");
    if (FPath.empty()) {
        FWhy = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    FImage = FPath + ".img";
    const int fd = ::open(FImage.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FOwnsImage = fd >= 0;
    if (fd < 0 || ::ftruncate(fd, sizeBytes) != 0) {
        FWhy = "image: " + std::string(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    ::close(fd);
    if (Attach({})) FMounted = FormatAndMount(fileSystem, mkfs, mountOptions);
}

LoopDrive::LoopDrive(const std::string& image, LoopAttachment how, const std::string& fileSystem,
                     const std::string& mkfs, const std::string& mountOptions) {
    if (::geteuid() != 0) {
        FWhy = "a loop device needs root";
        return;
    }
    FImage = image;
    if (!Attach(how) || fileSystem.empty()) return;
    FPath = MakeFolder("/tmp/disktest-loop-XXXXXX");
    if (FPath.empty()) {
        FWhy = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    FMounted = FormatAndMount(fileSystem, mkfs, mountOptions);
}

bool LoopDrive::Attach(LoopAttachment how) {
    std::string output;
    const std::string options = std::string(how.directIo ? " --direct-io=on" : "") + (how.readOnly ? " --read-only" : "") +
                                (how.partition > 0 ? " --partscan" : "");
    if (!RunCommand("losetup --find --show" + options + " '" + FImage + "' 2>&1", output)) {
        FWhy = "losetup: " + Trimmed(output);
        return false;
    }
    FDevice = Trimmed(output);
    FFileSystemDevice = FDevice;
    if (how.partition > 0) {
        // The kernel reads the table as the device is attached, if it was built to read that kind of
        // table; else partx reads it and tells the kernel. devtmpfs makes the node a moment later.
        FFileSystemDevice = FDevice + "p" + std::to_string(how.partition);
        const std::string partition = "/sys/block/" + FDevice.substr(FDevice.find_last_of('/') + 1) + "/" +
                                      FFileSystemDevice.substr(FFileSystemDevice.find_last_of('/') + 1);
        if (::access(partition.c_str(), F_OK) != 0 && !RunCommand("partx --add " + FDevice + " 2>&1", output)) {
            FWhy = "partx: " + Trimmed(output);
            return false;
        }
        for (int tries = 0; tries < 500 && ::access(FFileSystemDevice.c_str(), F_OK) != 0; ++tries) ::usleep(10000);
        if (::access(FFileSystemDevice.c_str(), F_OK) != 0) {
            FWhy = FFileSystemDevice + " did not appear";
            return false;
        }
    }
    // Held open while the drive lives, and cleared by the kernel once nothing holds it: a test
    // process that dies leaves no device attached (unless a file system is still mounted on it).
    FHolder = ::open(FDevice.c_str(), O_RDONLY | O_CLOEXEC);
    loop_info64 info{};
    if (FHolder >= 0 && ::ioctl(FHolder, LOOP_GET_STATUS64, &info) == 0) {
        info.lo_flags |= LO_FLAGS_AUTOCLEAR;
        ::ioctl(FHolder, LOOP_SET_STATUS64, &info);
    }
    if (how.directIo) {
        // losetup falls back to buffered I/O, quietly, where the image does not allow direct I/O.
        // It also gives up when the device is busy for a moment (another test's losetup or udev
        // looking at it): asked again, it takes it.
        const std::string dioFlag = "/sys/block/" + FDevice.substr(FDevice.find_last_of('/') + 1) + "/loop/dio";
        std::string flag;
        for (int tries = 0; tries < 50; ++tries) {
            std::ifstream dio(dioFlag);
            if ((dio >> flag) && flag == "1") break;
            ::usleep(20000);
            RunCommand("losetup --direct-io=on " + FDevice + " 2>&1", output);
        }
        if (flag != "1") {
            FWhy = FDevice + " has no direct I/O on " + FImage;
            return false;
        }
    }
    return true;
}

bool LoopDrive::FormatAndMount(const std::string& fileSystem, const std::string& mkfs, const std::string& mountOptions) {
    std::string output;
    if (!RunCommand(mkfs + " " + FFileSystemDevice + " 2>&1", output)) {
        FWhy = mkfs + ": " + Trimmed(output);
        return false;
    }
    FFileSystem = fileSystem;
    FMountOptions = mountOptions;
    return Mount();
}

bool LoopDrive::Mount() {
    if (::mount(FFileSystemDevice.c_str(), FPath.c_str(), FFileSystem.c_str(), 0,
                FMountOptions.empty() ? nullptr : FMountOptions.c_str()) == 0)
        return true;
    FWhy = "mount " + FFileSystem + ": " + std::strerror(errno);
    return false;
}

std::string LoopDrive::DamageFolderBlock(const std::string& folder, int blockIndex) {
    if (!FMounted) return "not mounted";
    if (::umount2(FPath.c_str(), 0) != 0) return std::string("umount: ") + std::strerror(errno);
    FMounted = false;
    std::string blocks;
    std::string blockSizeText;
    if (!RunCommand("debugfs -R 'blocks " + folder + "' '" + FImage + "' 2>/dev/null", blocks) ||
        !RunCommand("dumpe2fs -h '" + FImage + "' 2>/dev/null | sed -n 's/^Block size: *//p'", blockSizeText))
        return "debugfs or dumpe2fs failed";
    std::istringstream list(blocks);
    std::vector<long long> numbers;
    for (long long number = 0; list >> number;) numbers.push_back(number);
    const long long blockSize = std::atoll(blockSizeText.c_str());
    if (blockIndex >= static_cast<int>(numbers.size()) || blockSize <= 0)
        return "the folder has " + std::to_string(numbers.size()) + " blocks";
    const int fd = ::open(FImage.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::string("open: ") + std::strerror(errno);
    const std::string garbage = "DAMAGED-BLOCK-DAMAGED-BLOCK";
    const off_t offset = static_cast<off_t>(numbers[static_cast<std::size_t>(blockIndex)] * blockSize + blockSize / 3);
    const bool written = ::pwrite(fd, garbage.data(), garbage.size(), offset) == static_cast<ssize_t>(garbage.size());
    ::close(fd);
    if (!written) return "pwrite failed";
    // The loop device's cache of the image must not hide the change from the new mount.
    std::string output;
    RunCommand("blockdev --flushbufs " + FDevice + " 2>&1", output);
    FMounted = Mount();
    return FMounted ? "" : FWhy;
}

LoopDrive::~LoopDrive() {
    if (FMounted && ::umount2(FPath.c_str(), 0) != 0) ::umount2(FPath.c_str(), MNT_DETACH);
    // Detached through the descriptor held since the attach, never by name: once autoclear has
    // freed the number, another test may already have attached its own image under it.
    if (FHolder >= 0) {
        ::ioctl(FHolder, LOOP_CLR_FD, 0);
        ::close(FHolder);
    } else if (!FDevice.empty()) {
        std::string output;
        RunCommand("losetup -d " + FDevice + " 2>&1", output);
    }
    if (FOwnsImage) ::unlink(FImage.c_str());
    if (!FPath.empty()) ::rmdir(FPath.c_str());
}

std::int64_t LoopDrive::StatField(int index) const {
    const std::string name = FDevice.substr(FDevice.find_last_of('/') + 1);
    std::ifstream stat("/sys/block/" + name + "/stat");
    std::int64_t value = -1;
    for (int i = 0; i <= index && stat >> value; ++i) {
    }
    return stat ? value : -1;
}

std::int64_t LoopDrive::SectorsRead() const { return StatField(2); }
std::int64_t LoopDrive::SectorsWritten() const { return StatField(6); }

}  // namespace testsupport
