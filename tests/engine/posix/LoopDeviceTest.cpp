// The analysis on a real block device: ext4 on a loop device over an image
// made for the test. The kernel counts what the device reads, and a folder
// block can be damaged as a failing disk damages it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/analysis/FileCountWorker.h"
#include "engine/analysis/FolderAnalysisEngine.h"
#include "support/LoopDrive.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

struct TLines : engine::TEventHandler {
    std::vector<std::string> lines;  // "context: message"
    std::int32_t filesTried = 0;
    void ErrorLine(std::string_view context, std::string_view message) override {
        lines.push_back(std::string(context) + ": " + std::string(message));
    }
    void FileDone(const engine::TFileDone& file) override { filesTried = file.filesTried; }
};

#define SKIP_UNLESS_LOOP_MOUNTED(mount) \
    if (!(mount).Mounted()) GTEST_SKIP() << "ext4 on a loop device not mounted: " << (mount).Why()

// Photos copied to a card and analysed at once: what the system still held
// unwritten goes to the device first, so every byte is read from the device.
TEST(LoopDevice, AFileWrittenJustBeforeIsReadFromTheDevice) {
    testsupport::LoopDrive drive(64 * MiB, "ext4", "mkfs.ext4 -q -F");
    SKIP_UNLESS_LOOP_MOUNTED(drive);
    const std::string file = drive.Path() + "/photo.jpg";
    const std::int64_t size = 8 * MiB;
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> bytes(static_cast<std::size_t>(size), 'p');
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
        ::close(fd);  // no sync: the pages are still dirty
    }
    const std::int64_t before = drive.SectorsRead();
    ASSERT_GE(before, 0);

    TLines observer;
    engine::TFolderAnalysis analysis(observer);
    EXPECT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Passed);

    EXPECT_EQ(analysis.TotalRead(), size);
    EXPECT_GE((drive.SectorsRead() - before) * 512, size) << "bytes read from the device";
}

// A folder block that fails its checksum ("Bad message" for ls): the entries
// listed before it are read and counted, the folder has its line, the test fails.
TEST(LoopDevice, ADamagedFolderBlockGivesItsLineAndTheRestIsRead) {
    testsupport::LoopDrive drive(16 * MiB, "ext4", "mkfs.ext4 -q -F -b 1024");
    SKIP_UNLESS_LOOP_MOUNTED(drive);
    const std::string folder = drive.Path() + "/photos";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    constexpr int Files = 60;  // names long enough for five blocks of 1 KiB: an indexed folder
    for (int i = 0; i < Files; ++i) {
        const std::string name = folder + "/a-photo-with-a-rather-long-name-" + std::to_string(i) + ".jpg";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "p", 1), 1);
        ::close(fd);
    }
    ASSERT_EQ(drive.DamageFolderBlock("/photos", 2), "");

    TLines observer;
    engine::TFolderAnalysis analysis(observer);
    EXPECT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Failed);

    EXPECT_EQ(observer.lines, std::vector<std::string>{"Test du dossier " + folder + ": " + std::strerror(EBADMSG)});
    EXPECT_GT(observer.filesTried, 0);
    EXPECT_LT(observer.filesTried, Files);
    EXPECT_EQ(analysis.TotalRead(), observer.filesTried);  // a byte each
    // The count stops where the listing did: the same files.
    TNombreFichier count(drive.Path());
    count.WaitFor();
    EXPECT_EQ(count.GetCount(), observer.filesTried);
}

}  // namespace
