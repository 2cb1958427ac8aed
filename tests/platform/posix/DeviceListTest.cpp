// The list of whole devices from a made-up sysfs tree and mountinfo text: what
// a USB stick, an NVMe disk, a SATA disk, an SD card, a virtio disk, loop
// devices and RAM disks look like; the bus read from real sysfs paths; and the
// machine's own list with loop devices a test attaches (root).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "platform/posix/SysBlockDevices.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// A disk as sysfs shows it: the attributes of block/<name>, its partitions.
struct FakeDisk {
    std::string name;
    std::string busPath;  // under devices/, "" for a folder right in block/
    std::string dev;
    long long sectors;
    std::vector<std::pair<std::string, std::string>> attributes;  // relative path, value
    std::vector<std::tuple<std::string, std::string, long long>> partitions;  // name, dev, sectors
};

void Make(const fs::path& sys, const FakeDisk& disk) {
    fs::path folder = sys / "block" / disk.name;
    if (!disk.busPath.empty()) {
        folder = sys / "devices" / disk.busPath / "block" / disk.name;
        fs::create_directories(folder);
        fs::create_directories(sys / "block");
        fs::create_symlink(folder, sys / "block" / disk.name);
    }
    Write(folder / "dev", disk.dev);
    Write(folder / "size", std::to_string(disk.sectors));
    for (const auto& [file, value] : disk.attributes) Write(folder / file, value);
    for (const auto& [name, dev, sectors] : disk.partitions) {
        Write(folder / name / "partition", "1");
        Write(folder / name / "dev", dev);
        Write(folder / name / "size", std::to_string(sectors));
    }
}

TEST(DeviceList, ReadsDisksSticksAndLoopDevicesFromSysfsAndTheirMountPoints) {
    testsupport::TempDir root;
    const fs::path sys = root.Path();
    Make(sys, {"sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "8:16", 60437492,
               {{"removable", "1"}, {"ro", "0"}, {"queue/rotational", "1"}, {"device/model", "Cruzer Blade    "},
                {"device/vendor", "SanDisk "}},
               {{"sdb1", "8:17", 60435456}}});
    Make(sys, {"nvme0n1", "", "259:0", 1000215216,
               {{"removable", "0"}, {"ro", "0"}, {"queue/rotational", "0"}, {"device/model", "Samsung SSD 980 1TB"},
                {"device/serial", "S64ANS0T123456"}},
               {{"nvme0n1p1", "259:1", 1048576}, {"nvme0n1p2", "259:2", 999164000}}});
    Make(sys, {"sda", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "8:0", 3907029168,
               {{"queue/rotational", "1"}, {"device/model", "WDC WD20EZRZ"}, {"device/vendor", "ATA"}}, {}});
    Make(sys, {"loop0", "", "7:0", 131072, {{"ro", "1"}, {"loop/backing_file", "/srv/images/carte sd.img"}}, {}});
    Make(sys, {"loop1", "", "7:1", 0, {}, {}});  // attached to nothing
    // A virtio disk's "device" is the virtio device, whose vendor is the PCI vendor's number.
    Make(sys, {"vda", "pci0000:00/0000:00:04.0/virtio1", "253:0", 2097152,
               {{"device/vendor", "0x1af4"}, {"device/device", "0x0002"}}, {}});
    // An SD card names its product "name".
    Make(sys, {"mmcblk0", "pci0000:00/0000:00:1c.0/0000:02:00.0/rtsx_pci_sdmmc.0/mmc_host/mmc0/mmc0:aaaa", "179:0",
               62333952, {{"device/name", "SC64G"}, {"removable", "0"}}, {}});
    Make(sys, {"ram0", "", "1:0", 131072, {}, {}});
    Make(sys, {"zram0", "", "252:0", 8388608, {}, {}});
    const std::string mountInfo =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "23 22 259:1 / /boot/efi rw,relatime shared:2 - vfat /dev/nvme0n1p1 rw\n"
        "24 22 0:21 / /proc rw shared:3 - proc proc rw\n"
        "36 22 8:17 / /media/anne/MA\\040CLE rw,nosuid,nodev - vfat /dev/sdb1 rw\n"
        "37 22 8:17 / /mnt/copie rw - vfat /dev/sdb1 rw\n"
        "39 22 7:0 / /mnt/image ro - ext4 /dev/loop0 ro\n";

    const std::vector<platform::TDeviceInfo> devices = platform::ReadWholeDevices(sys.string(), mountInfo);
    ASSERT_EQ(devices.size(), 6u);

    const platform::TDeviceInfo& loop = devices[0];
    EXPECT_EQ(loop.path, "/dev/loop0");
    EXPECT_EQ(loop.transport, "loop");
    EXPECT_EQ(loop.backingFile, "/srv/images/carte sd.img");
    EXPECT_TRUE(loop.readOnly);
    EXPECT_EQ(loop.size, 131072LL * 512);
    EXPECT_EQ(loop.mountPoints, std::vector<std::string>{"/mnt/image"});  // a file system without partitions

    const platform::TDeviceInfo& card = devices[1];
    EXPECT_EQ(card.path, "/dev/mmcblk0");
    EXPECT_EQ(card.transport, "mmc");
    EXPECT_EQ(card.model, "SC64G");

    const platform::TDeviceInfo& nvme = devices[2];
    EXPECT_EQ(nvme.path, "/dev/nvme0n1");
    EXPECT_EQ(nvme.transport, "nvme");
    EXPECT_EQ(nvme.model, "Samsung SSD 980 1TB");
    EXPECT_EQ(nvme.serial, "S64ANS0T123456");
    EXPECT_FALSE(nvme.removable);
    EXPECT_FALSE(nvme.rotational);
    ASSERT_EQ(nvme.partitions.size(), 2u);
    EXPECT_EQ(nvme.partitions[0].path, "/dev/nvme0n1p1");
    EXPECT_EQ(nvme.partitions[0].size, 1048576LL * 512);
    EXPECT_EQ(nvme.partitions[0].mountPoints, std::vector<std::string>{"/boot/efi"});
    EXPECT_EQ(nvme.partitions[1].mountPoints, std::vector<std::string>{"/"});
    EXPECT_TRUE(nvme.mountPoints.empty());

    const platform::TDeviceInfo& sata = devices[3];
    EXPECT_EQ(sata.path, "/dev/sda");
    EXPECT_EQ(sata.transport, "ata");
    EXPECT_TRUE(sata.rotational);
    EXPECT_EQ(sata.vendor, "ATA");
    EXPECT_EQ(sata.serial, "");
    EXPECT_TRUE(sata.partitions.empty());

    const platform::TDeviceInfo& stick = devices[4];
    EXPECT_EQ(stick.path, "/dev/sdb");
    EXPECT_EQ(stick.transport, "usb");
    EXPECT_EQ(stick.model, "Cruzer Blade");
    EXPECT_EQ(stick.vendor, "SanDisk");
    EXPECT_TRUE(stick.removable);
    EXPECT_EQ(stick.size, 60437492LL * 512);
    ASSERT_EQ(stick.partitions.size(), 1u);
    EXPECT_EQ(stick.partitions[0].path, "/dev/sdb1");
    EXPECT_EQ(stick.partitions[0].mountPoints, (std::vector<std::string>{"/media/anne/MA CLE", "/mnt/copie"}));

    const platform::TDeviceInfo& virtio = devices[5];
    EXPECT_EQ(virtio.path, "/dev/vda");
    EXPECT_EQ(virtio.transport, "virtio");
    EXPECT_EQ(virtio.vendor, "") << "a number names no maker";
    EXPECT_EQ(virtio.model, "");
}

TEST(DeviceList, TheBusIsReadFromTheDevicesSysfsPath) {
    const std::pair<const char*, const char*> cases[] = {
        // A USB stick, and an SD card in a USB reader: USB, whatever lies below it.
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "usb"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/1-2.4:1.0/host7/target7:0:0/7:0:0:1/block/sdc", "usb"},
        // SD cards on a PCI reader and on a board's own controller.
        {"/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0/rtsx_pci_sdmmc.0/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0",
         "mmc"},
        {"/sys/devices/platform/fe320000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1", "mmc"},
        // SATA through libata.
        {"/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "ata"},
        {"/sys/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdb", "ata"},
        // NVMe, by its controller and by its subsystem (native multipath).
        {"/sys/devices/pci0000:00/0000:00:06.0/nvme/nvme0/nvme0n1", "nvme"},
        {"/sys/devices/virtual/nvme-subsystem/nvme-subsys0/nvme0n1", "nvme"},
        // virtio-blk, and a disk behind virtio-scsi.
        {"/sys/devices/pci0000:00/0000:00:04.0/virtio1/block/vda", "virtio"},
        {"/sys/devices/pci0000:00/0000:00:05.0/virtio2/host2/target2:0:0/2:0:0:0/block/sda", "virtio"},
        {"/sys/devices/virtual/block/loop7", "loop"},
        // None of them: device mapper, RAID, a SAS controller; and names that only look alike.
        {"/sys/devices/virtual/block/dm-0", ""},
        {"/sys/devices/virtual/block/md127", ""},
        {"/sys/devices/pci0000:00/0000:00:03.0/0000:03:00.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0/block/sda",
         ""},
        {"/sys/devices/platform/usbhost.ata-like/block/sdz", ""},
        {"", ""},
    };
    for (const auto& [path, bus] : cases) EXPECT_EQ(platform::BusOfSysfsPath(path), bus) << path;
}

TEST(DeviceList, AnEmptyOrMissingTreeGivesAnEmptyList) {
    testsupport::TempDir root;
    EXPECT_TRUE(platform::ReadWholeDevices(root.Path(), "").empty());
    EXPECT_TRUE(platform::ReadWholeDevices(root / "absent", "garbage line\n").empty());
}

// Loop devices over images of the test's own, in the machine's list: their bus,
// their backing file, their size.
TEST(DeviceList, TheMachinesOwnListShowsALoopDevicesBackingFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
    testsupport::TempDir folder;
    const std::string first = folder.WriteFile("carte sd.img", 4 * 1024 * 1024, '\0');
    const std::string second = folder.WriteFile("second.img", 2 * 1024 * 1024, '\0');
    testsupport::LoopDrive one(first, {}), two(second, {});
    if (!one.Attached()) GTEST_SKIP() << "no loop device: " << one.Why();
    ASSERT_TRUE(two.Attached()) << two.Why();
    const std::vector<platform::TDeviceInfo> devices = platform::ListWholeDevices();
    for (const auto& [loop, image, size] : {std::tuple{&one, first, 4 * 1024 * 1024}, {&two, second, 2 * 1024 * 1024}}) {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const platform::TDeviceInfo& device) { return device.path == loop->Device(); });
        ASSERT_NE(found, devices.end()) << loop->Device() << " is not listed";
        EXPECT_EQ(found->transport, "loop");
        EXPECT_EQ(found->backingFile, fs::canonical(image).string());
        EXPECT_EQ(found->size, size);
        EXPECT_EQ(found->vendor, "");
    }
}

TEST(DeviceList, TheMachinesOwnListHasNoRamDiskAndNoEmptyLoop) {
    for (const platform::TDeviceInfo& device : platform::ListWholeDevices()) {
        SCOPED_TRACE(device.path);
        EXPECT_EQ(device.path.rfind("/dev/ram", 0), std::string::npos);
        EXPECT_EQ(device.path.rfind("/dev/zram", 0), std::string::npos);
        if (device.transport == "loop") {
            EXPECT_FALSE(device.backingFile.empty());
        }
        EXPECT_GE(device.size, 0);
    }
}

}  // namespace
