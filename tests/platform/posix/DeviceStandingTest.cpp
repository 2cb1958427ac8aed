// What stands on a device before the capacity probe may write to it: from a
// made-up sysfs tree (a stick whose partition holds an encrypted volume, serial
// numbers from where each kind of device keeps them, images shown by loop
// devices however they were named, loop devices over a device or its partition,
// write protection) and a made-up proc tree (who writes to it, its swap areas),
// then on real loop devices over images this test makes (root only): exclusive
// writes read back through the image, and mounted file systems, on the device
// or on its partition, listed and refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "platform/posix/ProcessScan.h"
#include "platform/posix/SysBlockDevices.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"

namespace platform {
// "dd (4242)" in a failure's message.
void PrintTo(const TDeviceHolder& holder, std::ostream* out) { *out << holder.command << " (" << holder.process << ")"; }
}  // namespace platform

namespace {

namespace fs = std::filesystem;
using platform::TBlockDevice;
using platform::TDeviceAccess;
using Strings = std::vector<std::string>;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// A block device's folder in a made-up sysfs: its number, size and attributes, and its dev/block link.
fs::path MakeBlock(const fs::path& sys, const fs::path& folder, const std::string& dev, long long sectors,
                   const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
    Write(folder / "dev", dev);
    Write(folder / "size", std::to_string(sectors));
    for (const auto& [file, value] : attributes) Write(folder / file, value);
    fs::create_directories(sys / "dev" / "block");
    fs::create_symlink(folder, sys / "dev" / "block" / dev);
    return folder;
}

// A SCSI disk below a USB device: block/<name> links to it, device/ to its SCSI device.
fs::path MakeUsbDisk(const fs::path& sys, const fs::path& usbDevice, const std::string& name, const std::string& dev,
                     const std::vector<std::pair<std::string, std::string>>& attributes) {
    const fs::path scsi = usbDevice / (usbDevice.filename().string() + ":1.0") / "host6" / "target6:0:0" / "6:0:0:0";
    const fs::path folder = scsi / "block" / name;
    fs::create_directories(folder);
    fs::create_symlink(scsi, folder / "device");
    MakeBlock(sys, folder, dev, 1000, attributes);
    fs::create_directories(sys / "block");
    fs::create_symlink(folder, sys / "block" / name);
    return folder;
}

TEST(DeviceStanding, ATreeTellsPartitionsStackedVolumesMountsAndSerialNumbers) {
    testsupport::TempDir root;
    const fs::path sys = root.Path();
    // A hub whose own "serial" is its controller's address, with two sticks: one gives a serial, one does not.
    const fs::path hub = sys / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    Write(hub / "idVendor", "1d6b");
    Write(hub / "serial", "0000:00:14.0");
    Write(hub / "1-1" / "idVendor", "0781");
    Write(hub / "1-1" / "serial", "4C530001230117101435");
    Write(hub / "1-2" / "idVendor", "058f");
    const fs::path stick = MakeUsbDisk(sys, hub / "1-1", "sdb", "8:16",
                                       {{"device/vendor", "SanDisk "}, {"device/model", "Cruzer   Blade   "}});
    MakeUsbDisk(sys, hub / "1-2", "sdc", "8:32", {});
    // sdb1 holds an encrypted volume (dm-0, mounted); sdb2 is mounted twice; sdb3 not at all.
    const fs::path crypt = MakeBlock(sys, sys / "devices" / "virtual" / "block" / "dm-0", "254:0", 900, {{"dm/name", "clef"}});
    const fs::path first = MakeBlock(sys, stick / "sdb1", "8:17", 600, {{"partition", "1"}});
    fs::create_directories(first / "holders");
    fs::create_symlink(crypt, first / "holders" / "dm-0");
    MakeBlock(sys, stick / "sdb2", "8:18", 300, {{"partition", "2"}});
    MakeBlock(sys, stick / "sdb3", "8:19", 100, {{"partition", "3"}});
    // A SATA disk that names itself by its world-wide name only.
    const fs::path ata = sys / "devices" / "pci0000:00" / "0000:00:1f.2" / "ata1" / "host0" / "0:0:0:0";
    fs::create_directories(ata);
    MakeBlock(sys, ata / "block" / "sda", "8:0", 5000, {{"device/wwid", "naa.5000c500a1b2c3d4"}});
    const std::string mountInfo =
        "30 1 254:0 / /media/anne/CLE rw - ext4 /dev/mapper/clef rw\n"
        "31 1 8:18 / /mnt/b rw - vfat /dev/sdb2 rw\n"
        "32 1 8:18 / /mnt/copie\\040b rw - vfat /dev/sdb2 rw\n"
        "33 1 8:0 / / rw - ext4 /dev/sda rw\n";

    const auto whole = platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 16);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->wholeDevice, "");
    EXPECT_EQ(whole->identity.size, 1000 * 512);
    EXPECT_EQ(whole->identity.model, "SanDisk Cruzer Blade");
    EXPECT_EQ(whole->identity.serial, "4C530001230117101435");
    EXPECT_EQ(whole->mounts, (Strings{"/dev/mapper/clef → /media/anne/CLE", "/dev/sdb2 → /mnt/b", "/dev/sdb2 → /mnt/copie b"}));

    const auto part = platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 17);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->wholeDevice, "/dev/sdb");
    EXPECT_EQ(part->identity.size, 600 * 512);
    EXPECT_EQ(part->identity.serial, "4C530001230117101435") << "a partition is known by its device";
    EXPECT_EQ(part->mounts, Strings{"/dev/mapper/clef → /media/anne/CLE"});
    const auto unmounted = platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 19);
    ASSERT_TRUE(unmounted);
    EXPECT_EQ(unmounted->wholeDevice, "/dev/sdb");
    EXPECT_TRUE(unmounted->mounts.empty());

    // Never the hub's address for a stick that gives no serial.
    const auto bare = platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 32);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->identity.serial, "");
    EXPECT_EQ(bare->identity.model, "");

    const auto sata = platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 0);
    ASSERT_TRUE(sata);
    EXPECT_EQ(sata->identity.serial, "naa.5000c500a1b2c3d4");
    EXPECT_EQ(sata->mounts, Strings{"/dev/sda → /"});

    EXPECT_FALSE(platform::ReadDeviceStanding(sys.string(), mountInfo, 8, 99)) << "no such device";
}

TEST(DeviceStanding, AnImageIsFoundBehindItsLoopDevicesHoweverTheyNamedIt) {
    testsupport::TempDir root;
    const fs::path sys = fs::path(root.Path()) / "sys";
    const std::string image = root.WriteFile("images/carte.img", 4096);
    const std::string other = root.WriteFile("images/autre.img", 4096);
    fs::create_hard_link(image, root / "images/lien-dur.img");
    fs::create_symlink(image, root / "raccourci.img");
    const auto loop = [&](const std::string& name, const std::string& dev, const std::string& backing) {
        const fs::path folder = MakeBlock(sys, sys / "devices" / "virtual" / "block" / name, dev, 8,
                                          {{"loop/backing_file", backing}});
        fs::create_directories(sys / "block");
        fs::create_symlink(folder, sys / "block" / name);
        return folder;
    };
    const fs::path loop0 = loop("loop0", "7:0", image);                            // by its own path
    loop("loop1", "7:1", root / "images/lien-dur.img");                            // by another name of the same file
    loop("loop2", "7:2", other);                                                    // another image
    MakeBlock(sys, loop0 / "loop0p1", "259:0", 4, {{"partition", "1"}});
    const std::string mountInfo =
        "40 1 259:0 / /mnt/p rw - ext4 /dev/loop0p1 rw\n"
        "41 1 7:1 / /mnt/image rw - ext4 /dev/loop1 rw\n"
        "42 1 7:2 / /mnt/autre rw - ext4 /dev/loop2 rw\n";

    platform::TDeviceStanding standing;
    platform::ReadImageStanding(sys.string(), mountInfo, root / "raccourci.img", standing);
    EXPECT_EQ(standing.loopDevices, (Strings{"/dev/loop0", "/dev/loop1"}));
    EXPECT_EQ(standing.mounts, (Strings{"/dev/loop0p1 → /mnt/p", "/dev/loop1 → /mnt/image"}));
}

// Block device nodes for a made-up tree to point at, from this machine's /dev: looked at by their
// status only, never opened. The tree gives their numbers to its own devices.
std::vector<fs::path> BlockNodes(std::size_t count) {
    std::vector<fs::path> nodes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        struct stat st {};
        if (nodes.size() < count && ::stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            nodes.push_back(entry.path());
    }
    return nodes;
}

dev_t NumberOf(const fs::path& node) {
    struct stat st {};
    ::stat(node.c_str(), &st);
    return st.st_rdev;
}

std::string DevText(const fs::path& node) {
    return std::to_string(major(NumberOf(node))) + ":" + std::to_string(minor(NumberOf(node)));
}

TEST(DeviceStanding, ALoopDeviceOverTheDeviceOrItsPartitionAndItsWriteProtectionAreTold) {
    const std::vector<fs::path> nodes = BlockNodes(3);
    if (nodes.size() < 3) GTEST_SKIP() << "this machine's /dev has fewer than 3 block device nodes to point at";
    const fs::path& disk = nodes[0];
    const fs::path& part = nodes[1];
    const fs::path& other = nodes[2];
    testsupport::TempDir root;
    const fs::path sys = fs::path(root.Path()) / "sys";
    const std::string image = root.WriteFile("carte.img", 4096);
    const auto block = [&](const std::string& name, const std::string& dev,
                           const std::vector<std::pair<std::string, std::string>>& attributes) {
        const fs::path folder = MakeBlock(sys, sys / "devices" / "virtual" / "block" / name, dev, 8, attributes);
        fs::create_directories(sys / "block");
        fs::create_symlink(folder, sys / "block" / name);
        return folder;
    };
    const fs::path whole = block("sdx", DevText(disk), {{"ro", "1"}});
    MakeBlock(sys, whole / "sdx1", DevText(part), 4, {{"partition", "1"}, {"ro", "0"}});
    block("loop0", "7:100", {{"loop/backing_file", disk}});   // over the device
    block("loop1", "7:101", {{"loop/backing_file", part}});   // over its partition
    block("loop2", "7:102", {{"loop/backing_file", other}});  // over another device
    block("loop3", "7:103", {{"loop/backing_file", image}});  // over an image
    block("loop4", "7:104", {});                              // showing nothing

    EXPECT_EQ(platform::DeviceAndPartitions(sys.string(), major(NumberOf(disk)), minor(NumberOf(disk))),
              (std::vector<dev_t>{NumberOf(disk), NumberOf(part)}));
    const auto ofDisk = platform::ReadDeviceStanding(sys.string(), "", major(NumberOf(disk)), minor(NumberOf(disk)));
    ASSERT_TRUE(ofDisk);
    EXPECT_EQ(ofDisk->backingFor, (Strings{"/dev/loop0", "/dev/loop1"}));
    EXPECT_TRUE(ofDisk->writeProtected);
    const auto ofPart = platform::ReadDeviceStanding(sys.string(), "", major(NumberOf(part)), minor(NumberOf(part)));
    ASSERT_TRUE(ofPart);
    EXPECT_EQ(ofPart->backingFor, Strings{"/dev/loop1"});
    EXPECT_FALSE(ofPart->writeProtected);
}

// A made-up proc tree: a process's name, and per descriptor its link and its flags (octal, as fdinfo gives them).
struct Descriptor {
    fs::path target;
    std::string flags;  // empty: no fdinfo (closed meanwhile)
};

void MakeProcess(const fs::path& proc, int pid, const std::string& command, const std::vector<Descriptor>& fds) {
    const fs::path process = proc / std::to_string(pid);
    Write(process / "comm", command);
    fs::create_directories(process / "fd");
    for (std::size_t fd = 0; fd < fds.size(); ++fd) {
        fs::create_symlink(fds[fd].target, process / "fd" / std::to_string(fd));
        if (!fds[fd].flags.empty())
            Write(process / "fdinfo" / std::to_string(fd), "pos:\t0\nflags:\t" + fds[fd].flags + "\nmnt_id:\t26");
    }
}

TEST(DeviceStanding, TheProcessesThatWriteToItAndItsSwapAreasAreFoundWhateverTheirNames) {
    const std::vector<fs::path> nodes = BlockNodes(3);
    if (nodes.size() < 3) GTEST_SKIP() << "this machine's /dev has fewer than 3 block device nodes to point at";
    const fs::path& disk = nodes[0];
    const fs::path& part = nodes[1];
    const fs::path& other = nodes[2];
    testsupport::TempDir root;
    const fs::path proc = fs::path(root.Path()) / "proc";
    const std::string image = root.WriteFile("base.img", 4096);
    const std::string otherImage = root.WriteFile("autre.img", 4096);
    fs::create_hard_link(image, root / "copie b.img");
    const std::string readOnly = "0100000", writeOnly = "0100001", readWrite = "02";
    MakeProcess(proc, 4242, "dd", {{otherImage, readWrite}, {disk, writeOnly}});
    MakeProcess(proc, 4300, "lecteur", {{disk, readOnly}, {image, readOnly}});
    MakeProcess(proc, 4400, "mkfs.ext4", {{part, readWrite}});
    MakeProcess(proc, 4500, "autre", {{other, readWrite}, {otherImage, readWrite}});
    MakeProcess(proc, 4600, "sqlite3", {{root / "copie b.img", "0102002"}});
    MakeProcess(proc, 4700, "parti", {{disk, ""}});
    MakeProcess(proc, 4800, "disktest", {{disk, readWrite}, {image, readWrite}});  // this one
    MakeProcess(proc, 4900, "perdu", {{root / "disparu.img", readWrite}});
    fs::create_symlink("4800", proc / "self");
    Write(proc / "sys" / "kernel" / "pid_max", "4194304");

    platform::posix::WatchedObject device;
    device.devices = {NumberOf(disk), NumberOf(part)};
    platform::posix::WatchedObject file;
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    file.imageFile = true;
    file.fileDevice = st.st_dev;
    file.fileInode = st.st_ino;
    using Holders = std::vector<platform::TDeviceHolder>;
    EXPECT_EQ(platform::posix::ProcessesWriting(proc, device, 4800), (Holders{{4242, "dd"}, {4400, "mkfs.ext4"}}));
    EXPECT_EQ(platform::posix::ProcessesWriting(proc, device, 1),
              (Holders{{4242, "dd"}, {4400, "mkfs.ext4"}, {4800, "disktest"}}))
        << "only the process that asks is left out";
    EXPECT_EQ(platform::posix::ProcessesWriting(proc, file, 4800), (Holders{{4600, "sqlite3"}}));

    // /proc/swaps escapes blanks in a name as \040; one named by no path any more is not this.
    const std::string swaps = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n" + other.string() +
                              "   partition\t1024\t0\t-2\n" + part.string() + "   partition\t1024\t0\t-3\n" +
                              root.Path() + "/copie\\040b.img file\t4\t0\t-4\n" + root.Path() +
                              "/disparu.img\\040(deleted) file\t4\t0\t-5\n";
    EXPECT_EQ(platform::posix::SwapAreasOn(swaps, device), Strings{part.string()});
    EXPECT_EQ(platform::posix::SwapAreasOn(swaps, file), Strings{root / "copie b.img"});
    EXPECT_EQ(platform::posix::SwapAreasOn("Filename\tType\tSize\tUsed\tPriority\n", device), Strings{});
}

// The probe opens what it described, after the look: what it holds itself must not refuse it.
TEST(DeviceStanding, WhatThisProcessHoldsForWritingIsNoOtherWriter) {
    testsupport::TempDir root;
    const std::string image = root.WriteFile("carte.img", 4096);
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const platform::TDeviceStanding standing = platform::DescribeDevice(image);
    ::close(fd);
    EXPECT_TRUE(standing.writers.empty());
    EXPECT_TRUE(standing.swaps.empty());
}

// losetup and udev's probes open a device for writing for a moment and let go: only a
// writer that stays refuses the probe.
TEST(DeviceStanding, AWriterThatLetsGoAtOnceIsNoWriterOneThatStaysIs) {
    testsupport::TempDir root;
    const std::string image = root.WriteFile("carte.img", 4096);
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "stays" : "lets go");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = ::open(image.c_str(), O_RDWR);
            if (fd < 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
            ::usleep(stays ? 30'000'000 : 200'000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char opened = 0;
        ASSERT_EQ(::read(ready[0], &opened, 1), 1);
        ::close(ready[0]);
        const platform::TDeviceStanding standing = platform::DescribeDevice(image);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        if (stays) {
            ASSERT_EQ(standing.writers.size(), 1u);
            EXPECT_EQ(standing.writers[0].process, writer);
        } else {
            EXPECT_TRUE(standing.writers.empty());
        }
    }
}

// --- Real loop devices (root) -------------------------------------------------

std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::DeviceBusyError& error) {
        return std::string("busy: ") + error.what();
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return "(no error)";
}

std::string Busy(const std::string& device) {
    return "busy: Le périphérique \"" + device +
           "\" est utilisé par un autre programme (système de fichiers monté, ou ouvert en exclusivité).";
}

class LoopDevices : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    }
    testsupport::TempDir FDir;
};

// A stick pulled out leaves its node open with no size: reads find its end and
// writes no room. Both say the device has gone, as the kernel's ENODEV does.
TEST_F(LoopDevices, ADeviceThatLostItsSizeWhileOpenHasGoneForReadsAndWrites) {
    const std::string image = FDir.WriteFile("clef.img", 4 * MiB, 'z');
    testsupport::LoopAttachment how;
    how.directIo = true;
    testsupport::LoopDrive loop(image, how);
    ASSERT_TRUE(loop.Attached()) << loop.Why();
    TBlockDevice device(loop.Device(), TDeviceAccess::ExclusiveWrite);
    const platform::TAlignedBuffer memory(static_cast<std::size_t>(64 * KiB));
    char* buffer = reinterpret_cast<char*>(memory.Data());
    device.ReadAt(buffer, 64 * KiB, MiB);

    std::filesystem::resize_file(image, 0);
    ASSERT_EQ(std::system(("losetup -c " + loop.Device()).c_str()), 0);
    EXPECT_THROW(device.ReadAt(buffer, 64 * KiB, MiB), platform::DeviceGoneError);
    EXPECT_THROW(device.WriteAt(buffer, 64 * KiB, MiB), platform::DeviceGoneError);
}

TEST_F(LoopDevices, TheProbeHoldsALoopDeviceAndWhatItWritesReachesTheImage) {
    const std::string image = FDir.WriteFile("disque.img", 4 * MiB, 'z');
    testsupport::LoopAttachment how;
    how.directIo = true;
    testsupport::LoopDrive loop(image, how);
    ASSERT_TRUE(loop.Attached()) << loop.Why();

    TBlockDevice device(loop.Device(), TDeviceAccess::ExclusiveWrite);
    EXPECT_FALSE(device.IsImageFile());
    EXPECT_TRUE(device.Unbuffered());
    EXPECT_EQ(device.Size(), 4 * MiB);
    const platform::TAlignedBuffer memory(static_cast<std::size_t>(64 * KiB));
    char* buffer = reinterpret_cast<char*>(memory.Data());
    const std::vector<std::int64_t> offsets = {0, MiB + 4 * KiB, 4 * MiB - 68 * KiB};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        std::fill(buffer, buffer + 64 * KiB, static_cast<char>('a' + i));
        device.WriteAt(buffer, 64 * KiB, offsets[i]);
    }
    device.Flush();

    // Through the image itself, while the probe still holds the device.
    TBlockDevice reader(image);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(offsets[i]);
        reader.ReadAt(buffer, 64 * KiB, offsets[i]);
        EXPECT_EQ(std::count(buffer, buffer + 64 * KiB, static_cast<char>('a' + i)), 64 * KiB);
        reader.ReadAt(buffer, 4 * KiB, offsets[i] + 64 * KiB);
        EXPECT_EQ(std::count(buffer, buffer + 4 * KiB, 'z'), 4 * KiB) << "nothing written past the piece";
    }

    // One exclusive holder; the scan's read-only open still works.
    EXPECT_EQ(Raised([&] { TBlockDevice second(loop.Device(), TDeviceAccess::ExclusiveWrite); }), Busy(loop.Device()));
    EXPECT_EQ(Raised([&] { TBlockDevice scan(loop.Device()); }), "(no error)");
    // The image behind it is not free for the probe: the loop device writes to it.
    EXPECT_EQ(Raised([&] { TBlockDevice behind(image, TDeviceAccess::ExclusiveWrite); }),
              "busy: Le fichier image \"" + image + "\" est attaché au périphérique " + loop.Device() +
                  ", par lequel d'autres programmes peuvent y écrire.");

    const platform::TDeviceStanding ofImage = platform::DescribeDevice(image);
    EXPECT_TRUE(ofImage.imageFile);
    EXPECT_EQ(ofImage.loopDevices, Strings{loop.Device()});
    EXPECT_TRUE(ofImage.mounts.empty());
    const platform::TDeviceStanding ofDevice = platform::DescribeDevice(loop.Device());
    EXPECT_FALSE(ofDevice.imageFile);
    EXPECT_EQ(ofDevice.identity.path, loop.Device());
    EXPECT_EQ(ofDevice.identity.size, 4 * MiB);
    EXPECT_EQ(ofDevice.identity.backingFile, fs::canonical(image).string());
    EXPECT_EQ(ofDevice.wholeDevice, "");
    EXPECT_TRUE(ofDevice.mounts.empty());
}

TEST_F(LoopDevices, AMountedFileSystemOnTheDeviceOrItsPartitionIsListedAndRefusesTheProbe) {
    for (const int partition : {0, 1}) {
        SCOPED_TRACE(partition);
        const std::string image = FDir.WriteFile("disque" + std::to_string(partition) + ".img", 8 * MiB, '\0');
        const std::uint32_t start = 2048, sectors = 8 * MiB / 512 - start;
        if (partition > 0) ASSERT_TRUE(testsupport::WritePartitionTable(image, start, sectors));
        testsupport::LoopAttachment how;
        how.partition = partition;
        testsupport::LoopDrive loop(image, how, "ext4", "mkfs.ext4 -q -F");
        ASSERT_TRUE(loop.Mounted()) << loop.Why();
        const std::string fileSystem = loop.FileSystemDevice();
        const Strings mounts = {fileSystem + " → " + loop.Path()};

        const platform::TDeviceStanding whole = platform::DescribeDevice(loop.Device());
        EXPECT_EQ(whole.wholeDevice, "");
        EXPECT_EQ(whole.mounts, mounts);
        const platform::TDeviceStanding ofImage = platform::DescribeDevice(image);
        EXPECT_EQ(ofImage.loopDevices, Strings{loop.Device()});
        EXPECT_EQ(ofImage.mounts, mounts);
        if (partition > 0) {
            const platform::TDeviceStanding part = platform::DescribeDevice(fileSystem);
            EXPECT_EQ(part.wholeDevice, loop.Device());
            EXPECT_EQ(part.identity.size, std::int64_t{sectors} * 512);
            EXPECT_EQ(part.identity.backingFile, fs::canonical(image).string());
            EXPECT_EQ(part.mounts, mounts);
        }

        EXPECT_EQ(Raised([&] { TBlockDevice probe(loop.Device(), TDeviceAccess::ExclusiveWrite); }), Busy(loop.Device()));
        EXPECT_EQ(Raised([&] { TBlockDevice probe(fileSystem, TDeviceAccess::ExclusiveWrite); }), Busy(fileSystem));
        EXPECT_EQ(Raised([&] { TBlockDevice scan(loop.Device()); }), "(no error)");
    }
}

}  // namespace
