/*
 * Puts the platform's small system queries to a live Linux system: free space, mount points,
 * kernel file systems, deletion, path expansion and the tick count. Where the answer depends on a
 * drive, the test mounts a tmpfs of known size and is skipped if it has none. The last test goes
 * through the SystemServices interface instead, with fixed answers in place of the system's.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/FileStream.h"
#include "platform/SystemCalls.h"
#include "platform/SystemServices.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(FreeSpace, IsTheSizeOfAnEmptyTmpfsAndShrinksAsItFills) {
    testsupport::TmpfsMount disk(4 * 1024 * 1024);
    SKIP_UNLESS_MOUNTED(disk);
    EXPECT_EQ(FreeSpaceForCaller(disk.Path()), 4 * 1024 * 1024);
    EXPECT_EQ(RealSystemServices().FreeSpace(disk.Path() + "/"), 4 * 1024 * 1024);
    {
        // The inner scope closes the file before space is measured again: 4 MiB less the one block
        // of 1 MiB leaves exactly 3 MiB.
        TFileStream stream(disk.Path() + "/f", fmCreate);
        const std::string block(1024 * 1024, 'x');
        stream.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
    }
    EXPECT_EQ(FreeSpaceForCaller(disk.Path()), 3 * 1024 * 1024);
}

TEST(FreeSpace, IsMinusOneWhenTheQueryFails) {
    // -1 keeps a failed query apart from 0, which a full drive would give.
    EXPECT_EQ(FreeSpaceForCaller("/no/such/drive"), -1);
    EXPECT_EQ(FreeSpaceForCaller(""), -1);
}

TEST(DriveOf, IsTheMountPointOfThePathsFileSystem) {
    testsupport::TmpfsMount disk(1024 * 1024);
    SKIP_UNLESS_MOUNTED(disk);
    fs::create_directories(disk.Path() + "/a/b");
    // The temporary path may itself run through a link, so the expected mount point is resolved
    // first.
    const std::string mountPoint = fs::canonical(disk.Path()).string();
    EXPECT_EQ(DriveOf(disk.Path()), mountPoint);
    EXPECT_EQ(DriveOf(disk.Path() + "/a/b"), mountPoint);
    // A file still to be made is answered for by the file system it would land on.
    EXPECT_EQ(DriveOf(disk.Path() + "/a/b/not-yet-made.tmp"), mountPoint);
    EXPECT_EQ(DriveOf("/"), "/");
    EXPECT_EQ(DriveOf(""), "");
}

TEST(IsOnSystemFileSystem, TellsKernelFileSystemsFromDrives) {
    testsupport::TmpfsMount disk(1024 * 1024);
    SKIP_UNLESS_MOUNTED(disk);
    // devtmpfs calls itself tmpfs: a real tmpfs must still count as a drive. Some
    // containers give /dev a plain tmpfs: there it is one.
    std::ifstream mounts("/proc/self/mounts");
    const std::string table((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
    // A line of the table reads device, mount point, type; the spaces around both fields keep
    // "/dev" from matching "/dev/pts".
    const bool devtmpfs = table.find(" /dev devtmpfs ") != std::string::npos;
    const struct {
        std::string path;
        bool system;
    } cases[] = {
        {"/proc", true},           {"/proc/self/status", true}, {"/sys", true},  {"/dev/pts", true},
        {"/dev", devtmpfs},        {"/dev/null", devtmpfs},     {"/", false},    {disk.Path(), false},
        {"/no/such/path", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOnSystemFileSystem(c.path), c.system) << c.path;
}

TEST(DeleteFileByName, RemovesAFileOrALinkButNotItsTarget) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("f", 1);
    fs::create_symlink(file, dir / "link");
    EXPECT_TRUE(DeleteFileByName(dir / "link"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(DeleteFileByName(file));
    EXPECT_FALSE(fs::exists(file));
    // Nothing is left to remove, and that counts as a failure.
    EXPECT_FALSE(DeleteFileByName(file));
}

TEST(ExpandFileName, MakesAbsoluteWithoutDotParts) {
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    // A closing slash is kept, and ".." at the root stays at the root.
    EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
    EXPECT_EQ(ExpandFileName("/.."), "/");
    const std::string cwd = fs::current_path();
    EXPECT_EQ(ExpandFileName("x/y"), cwd + "/x/y");
}

TEST(TickCount, FollowsAMonotonicClockInMilliseconds) {
    const std::uint32_t before = TickCount();
    ::usleep(50 * 1000);
    const std::uint32_t elapsed = TickCount() - before;  // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 50u);
    // Wide enough for a busy machine, yet a clock counting microseconds would give at least 50000
    // and fail.
    EXPECT_LT(elapsed, 5000u);
}

// A test's own services: the seam the window uses for its clock and free space.
class FixedServices : public SystemServices {
public:
    std::uint32_t TickCount() const override { return 0xFFFFFFFFu; }
    std::int64_t FreeSpace(const std::string&) const override { return 42; }
};

TEST(SystemServices, CanBeReplacedByATest) {
    FixedServices fixed;
    // Called through the base class, so the answers prove the overrides are reached.
    const SystemServices& services = fixed;
    EXPECT_EQ(services.TickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(services.FreeSpace("/"), 42);
    EXPECT_NE(RealSystemServices().FreeSpace("/"), -1);
}

}  // namespace
