// The faulty block image as the kernel sees it: through a loop device with
// direct I/O, every read and write goes to faultfs as the test makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faultfs/FaultImageMount.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Sector = 4096;  // what direct I/O on the device is aligned to here

using Clock = std::chrono::steady_clock;

std::string Size(std::int64_t bytes) { return std::to_string(bytes); }

// A block no other offset holds: its bytes depend on `seed` and on their place.
std::string Pattern(std::int64_t size, unsigned seed) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Values run from 1 to 253, so no byte can pass for a limbo's 0x00 or 0xFF. The i / 4093 term
    // shifts the sequence, and neighbouring pages differ: with seed 1, page 0 starts with 132 and
    // page 1 with 216.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 131 + i / 4093) % 253 + 1);
    return bytes;
}

// The loop device opened past the page cache, with buffers aligned for it.
class DirectDevice {
public:
    // O_DIRECT sends requests past the page cache, which could otherwise answer a read without
    // asking the image. It also demands aligned offsets, sizes and memory. A failed open leaves
    // -1, which Open() reports.
    DirectDevice(const std::string& path, int access) : FFd(::open(path.c_str(), access | O_DIRECT | O_CLOEXEC)) {}
    ~DirectDevice() {
        if (FFd >= 0) ::close(FFd);
    }
    DirectDevice(const DirectDevice&) = delete;
    DirectDevice& operator=(const DirectDevice&) = delete;
    bool Open() const { return FFd >= 0; }

    // 0, or the errno of the failed read; `bytes` holds what was read.
    int Read(std::int64_t offset, std::int64_t size, std::string& bytes) const {
        Buffer buffer = Aligned(size);
        const ssize_t got = ::pread(FFd, buffer.get(), static_cast<std::size_t>(size), offset);
        if (got < 0) return errno;
        // Fewer bytes than asked is no error: at the end of the device `bytes` comes back empty
        // with a result of 0.
        bytes.assign(buffer.get(), static_cast<std::size_t>(got));
        return 0;
    }
    int Write(std::int64_t offset, const std::string& bytes) const {
        // The string's own memory need not be aligned as direct I/O wants, hence the copy.
        Buffer buffer = Aligned(static_cast<std::int64_t>(bytes.size()));
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
        const ssize_t put = ::pwrite(FFd, buffer.get(), bytes.size(), offset);
        if (put < 0) return errno;
        // A short write counts as EIO, so 0 means that the whole block was taken.
        return put == static_cast<ssize_t>(bytes.size()) ? 0 : EIO;
    }
    std::int64_t Size() const {
        std::uint64_t size = 0;
        return ::ioctl(FFd, BLKGETSIZE64, &size) == 0 ? static_cast<std::int64_t>(size) : -1;
    }

private:
    // Memory from aligned_alloc has to go back through free(), not delete.
    struct Free {
        void operator()(char* memory) const { std::free(memory); }
    };
    using Buffer = std::unique_ptr<char, Free>;
    // Rounds up to whole sectors, since aligned_alloc expects a size that is a multiple of the
    // alignment: 5000 becomes 8192.
    static Buffer Aligned(std::int64_t size) {
        return Buffer(static_cast<char*>(std::aligned_alloc(Sector, static_cast<std::size_t>(
                                                                            (size + Sector - 1) / Sector * Sector))));
    }
    int FFd;
};

// "/dev/loop3" with "ro" reads /sys/block/loop3/ro. The result is the first word there, or empty
// if the file cannot be read, which then fails the caller's comparison.
std::string SysBlock(const std::string& device, const std::string& file) {
    std::ifstream in("/sys/block/" + device.substr(device.find_last_of('/') + 1) + "/" + file);
    std::string value;
    in >> value;
    return value;
}

// Also checks that direct I/O is really on, without which the kernel could merge or cache what the
// tests count. The assertions return from the enclosing function, so it belongs in the body of a
// test.
#define ATTACH_OR_FAIL(image, readOnly) \
    ASSERT_TRUE((image).Attach(readOnly)) << (image).Why(); \
    ASSERT_EQ(SysBlock((image).Device(), "loop/dio"), "1")

enum class Fill { Zeros, Ones, Stale, LastPage };

// One row: write a block of 1 MiB at one place, read 1 MiB at another, and say how much of the
// block shows up there and what fills the remainder.
struct StorageCase {
    const char* name;
    std::string medium;
    std::int64_t writeAt;  // a block of 1 MiB
    std::int64_t readAt;   // 1 MiB read back there
    std::int64_t kept;     // how many bytes of the read hold the block's bytes from `keptFrom` on
    Fill rest;             // what the other bytes read as
    // Not zero where the read starts in the middle of the stored block.
    std::int64_t keptFrom = 0;
};

TEST(FaultImage, StoresWhatItKeepsAndReadsTheRestAsItsMediumDoes) {
    const std::string image = "size " + Size(64 * MiB) + "\n";
    // The places follow from offset % wrap: 30 MiB under a wrap of 24 lands at 6 MiB. The block at
    // 31.5 MiB under a wrap of 16 is stored half at 15.5 MiB and half at 0. Read at 16 MiB, which
    // is place 0, it shows its second half, then zeros where nothing was written.
    const StorageCase cases[] = {
        {"below the limbo", image + "limbo " + Size(16 * MiB), 4 * MiB, 4 * MiB, MiB, Fill::Zeros},
        {"wraps at a power of two", image + "wrap " + Size(16 * MiB), 20 * MiB, 4 * MiB, MiB, Fill::Zeros},
        {"wraps at 24 MiB", image + "wrap " + Size(24 * MiB), 30 * MiB, 6 * MiB, MiB, Fill::Zeros},
        {"wrapped, read where written", image + "wrap " + Size(16 * MiB), 36 * MiB, 36 * MiB, MiB, Fill::Zeros},
        {"a write across the wrap", image + "wrap " + Size(16 * MiB), 31 * MiB + MiB / 2, 15 * MiB + MiB / 2, MiB,
         Fill::Zeros},
        {"a write across the wrap, its end at the start", image + "wrap " + Size(16 * MiB), 31 * MiB + MiB / 2,
         16 * MiB, MiB / 2, Fill::Zeros, MiB / 2},
        {"limbo of zeros", image + "limbo " + Size(16 * MiB), 20 * MiB, 20 * MiB, 0, Fill::Zeros},
        {"limbo of zeros, by name", image + "limbo " + Size(16 * MiB) + " zeros", 20 * MiB, 20 * MiB, 0, Fill::Zeros},
        {"limbo of 0xFF", image + "limbo " + Size(16 * MiB) + " ff", 20 * MiB, 20 * MiB, 0, Fill::Ones},
        {"limbo of stale data", image + "limbo " + Size(16 * MiB) + " stale", 20 * MiB, 20 * MiB, 0, Fill::Stale},
        {"a write across the limbo", image + "limbo " + Size(16 * MiB + MiB / 2) + " ff", 16 * MiB, 16 * MiB, MiB / 2,
         Fill::Ones},
        {"wrapped below the limbo", image + "wrap " + Size(8 * MiB) + "\nlimbo " + Size(32 * MiB), 12 * MiB, 4 * MiB,
         MiB, Fill::Zeros},
        {"limbo of the last page written past it", image + "limbo " + Size(16 * MiB) + " last", 20 * MiB, 40 * MiB, 0,
         Fill::LastPage},
    };
    for (const StorageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each row, so no row sees another's data. A skip here leaves the whole
        // test, not just this row.
        MOUNT_IMAGE_OR_SKIP(drive, c.medium);
        ATTACH_OR_FAIL(drive, false);
        const DirectDevice device(drive.Device(), O_RDWR);
        ASSERT_TRUE(device.Open()) << std::strerror(errno);
        const std::string written = Pattern(MiB, 1);
        ASSERT_EQ(device.Write(c.writeAt, written), 0);

        std::string read;
        ASSERT_EQ(device.Read(c.readAt, MiB, read), 0);
        ASSERT_EQ(read.size(), static_cast<std::size_t>(MiB));
        // Rows that keep nothing compare two empty strings here and are judged by the rest alone.
        EXPECT_TRUE(read.compare(0, c.kept, written, c.keptFrom, c.kept) == 0);
        const std::string rest = read.substr(c.kept);
        if (c.rest == Fill::Zeros) {
            EXPECT_EQ(rest, std::string(rest.size(), '\0'));
        } else if (c.rest == Fill::Ones) {
            EXPECT_EQ(rest, std::string(rest.size(), '\xFF'));
        } else if (c.rest == Fill::LastPage) {
            // The kernel may pass a long write on in pieces in any order: one page alone is last for sure.
            const std::string page = Pattern(4096, 2);
            // Two pages past the start of the block, still page-aligned, so the write fills the
            // kept page exactly. The read then shows that page 256 times over its 1 MiB.
            ASSERT_EQ(device.Write(c.writeAt + 8192, page), 0);
            ASSERT_EQ(device.Read(c.readAt, MiB, read), 0);
            std::string pages;
            while (pages.size() < read.size()) pages += page;
            EXPECT_TRUE(read == pages) << "the last 4 KiB written, wherever it is read";
        }
        if (c.rest == Fill::Stale) {
            // An old content: neither what was written nor blank, the same at every read, not one block repeated.
            EXPECT_NE(rest, written.substr(c.keptFrom + c.kept));
            // Some byte differs from the first one, so the content is not a single repeated value.
            EXPECT_NE(rest.find_first_not_of(rest[0]), std::string::npos);
            std::string again;
            ASSERT_EQ(device.Read(c.readAt, MiB, again), 0);
            EXPECT_EQ(again, read);
            std::string further;
            // The next MiB also lies past the limbo and must hold other stale data.
            ASSERT_EQ(device.Read(c.readAt + MiB, MiB, further), 0);
            EXPECT_NE(further, read);
            EXPECT_NE(further.substr(0, Sector), read.substr(Sector, Sector));
        }
    }
}

// One request and the errno it must give; rows share one image and run in order.
struct FailureCase {
    std::int64_t offset;
    std::int64_t size;
    bool write;
    int error;  // 0: it works
};

TEST(FaultImage, FailsExactlyTheRequestsThatReachAFailingPlace) {
    // Unreadable 8 KiB at 8 MiB, and nothing readable or writable from 12 MiB on.
    const std::string medium =
        "size " + Size(16 * MiB) + "\neio " + Size(8 * MiB) + "+8192\nlimbo-eio " + Size(12 * MiB) + "\n";
    // The rows sit on both sides of each border. A request ending exactly at 8 MiB or 12 MiB
    // works, one sector further fails, and a request that straddles a border fails as a whole.
    const FailureCase cases[] = {
        {8 * MiB - Sector, Sector, false, 0},
        {8 * MiB, Sector, false, EIO},
        {8 * MiB + Sector, Sector, false, EIO},
        {8 * MiB + 8192, Sector, false, 0},
        {8 * MiB - Sector, 2 * Sector, false, EIO},  // a read that only touches it
        {0, MiB, false, 0},
        {8 * MiB, 8192, true, 0},  // unreadable, not unwritable
        {12 * MiB - Sector, Sector, false, 0},
        {12 * MiB - Sector, Sector, true, 0},
        {12 * MiB, Sector, false, EIO},
        {12 * MiB, Sector, true, EIO},
        {12 * MiB - Sector, 2 * Sector, true, EIO},
        {16 * MiB - Sector, Sector, false, EIO},
    };
    MOUNT_IMAGE_OR_SKIP(drive, medium);
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE((c.write ? "write of " : "read of ") + std::to_string(c.size) + " bytes at " +
                     std::to_string(c.offset));
        std::string bytes = Pattern(c.size, 2);
        // For a read the pattern in `bytes` is just a place to put the result; the content is not
        // compared here.
        EXPECT_EQ(c.write ? device.Write(c.offset, bytes) : device.Read(c.offset, c.size, bytes), c.error);
    }
}

// A sector that stops taking writes for a while, then is mended: only the writes counted fail, and
// reads go on.
TEST(FaultImage, WriteFaultFailsTheWritesItCounts) {
    // The second and third touching writes fail. Below, the touching writes are the first, third,
    // fourth and fifth calls, so they count as 1 to 4 and give 0, EIO, EIO, 0.
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(16 * MiB) + "\nwrite-eio " + Size(4 * MiB) + "+4096 2-3\n");
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    const std::string bytes = Pattern(4096, 3);
    EXPECT_EQ(device.Write(4 * MiB, bytes), 0);
    EXPECT_EQ(device.Write(8 * MiB, bytes), 0);  // elsewhere: not counted
    EXPECT_EQ(device.Write(4 * MiB, bytes), EIO);
    EXPECT_EQ(device.Write(4 * MiB - 4096, Pattern(8192, 4)), EIO);  // touching it counts
    EXPECT_EQ(device.Write(4 * MiB, bytes), 0);
    std::string read;
    // A write fault does not stop reads, and the place holds what the last successful write left.
    EXPECT_EQ(device.Read(4 * MiB, 4096, read), 0);
    EXPECT_TRUE(read == bytes);
}

// The expected time is the number of bytes inside the slow range divided by its rate.
struct PaceCase {
    std::int64_t offset;
    std::int64_t size;
    bool write;
    double seconds;  // at the slow range's rate
};

TEST(FaultImage, SlowRangeGoesAtItsRate) {
    // 2 MiB/s over 8 MiB at 32 MiB; the rest at the speed of the machine.
    const std::string medium = "size " + Size(64 * MiB) + "\nslow " + Size(32 * MiB) + "+" + Size(8 * MiB) + " " +
                               Size(2 * MiB) + "\n";
    // 4 MiB inside the range at 2 MiB/s take 2 s. From 30 to 34 MiB only the last 2 MiB count,
    // hence 1 s. The rows at 0 and 48 MiB miss the range, which ends at 40 MiB.
    const PaceCase cases[] = {
        {32 * MiB, 4 * MiB, false, 2.0},
        {30 * MiB, 4 * MiB, false, 1.0},  // half of it in the range
        {36 * MiB, 2 * MiB, true, 1.0},
        {0, 4 * MiB, false, 0.0},
        {48 * MiB, 4 * MiB, true, 0.0},
    };
    MOUNT_IMAGE_OR_SKIP(drive, medium);
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    for (const PaceCase& c : cases) {
        SCOPED_TRACE((c.write ? "write of " : "read of ") + std::to_string(c.size) + " bytes at " +
                     std::to_string(c.offset));
        std::string bytes = Pattern(c.size, 3);
        const auto start = Clock::now();
        // Asserted before the time is judged, since a request that failed early would say nothing
        // about the rate.
        ASSERT_EQ(c.write ? device.Write(c.offset, bytes) : device.Read(c.offset, c.size, bytes), 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Loose bounds: the device sends several requests at once, the machine is shared.
        EXPECT_GE(seconds, c.seconds * 0.8);
        // A row of 2 s may take from 1.6 s to just under 7 s. Rows outside the range have no lower
        // bound and must end within 0.8 s, less than the shortest slow row expects.
        EXPECT_LT(seconds, c.seconds > 0 ? c.seconds + 5 : 0.8);
    }
}

TEST(FaultImage, CacheAnswersTheLatestWritesOverALimbo) {
    // What lies past 16 MiB is lost, but the last 1.5 MiB written read back from the cache.
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(64 * MiB) + "\nlimbo " + Size(16 * MiB) + "\ncache " +
                                   Size(MiB + MiB / 2) + "\n");
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    const std::string lost = Pattern(MiB, 4);
    const std::string kept = Pattern(MiB, 5);
    const std::string last = Pattern(MiB, 6);
    const std::string zeros(static_cast<std::size_t>(MiB / 2), '\0');
    std::string read;

    // 1 MiB fits the cache of 1.5 MiB whole, so all of it can be read back although the medium
    // drops it.
    ASSERT_EQ(device.Write(20 * MiB, lost), 0);
    ASSERT_EQ(device.Read(20 * MiB, MiB, read), 0);
    EXPECT_TRUE(read == lost) << "the cache answers for a write into the limbo";

    ASSERT_EQ(device.Write(4 * MiB, kept), 0);  // pushes out the oldest half of `lost`
    ASSERT_EQ(device.Read(20 * MiB, MiB, read), 0);
    // The loop device may hand the pieces of a write over in any order: which half
    // is the oldest is the daemon's to see. Each page reads as written or as lost.
    std::size_t pagesKept = 0;
    // Goes page by page, since the surviving half need not be one run of pages.
    for (std::size_t page = 0; page < read.size(); page += 4096) {
        const std::string got = read.substr(page, 4096);
        if (got == lost.substr(page, 4096)) {
            ++pagesKept;
        } else {
            EXPECT_EQ(got, std::string(4096, '\0')) << "page at " << page;
        }
    }
    // The cache holds 1.5 of the 2 MiB written so far, so half a MiB of `lost` is left: 128 pages.
    EXPECT_EQ(pagesKept, static_cast<std::size_t>(MiB / 2 / 4096));

    // A third MiB pushes out the remaining half of `lost` and half of `kept`.
    ASSERT_EQ(device.Write(6 * MiB, last), 0);
    ASSERT_EQ(device.Read(20 * MiB, MiB, read), 0);
    EXPECT_TRUE(read == zeros + zeros);
    // Half of this comes from the cache and half from the backing file, and the two must join
    // without a seam.
    ASSERT_EQ(device.Read(4 * MiB, MiB, read), 0);
    EXPECT_TRUE(read == kept) << "below the limbo the medium keeps what left the cache";
    ASSERT_EQ(device.Read(6 * MiB, MiB, read), 0);
    EXPECT_TRUE(read == last);
}

TEST(FaultImage, VanishedImageFailsEveryRequestAndNothingHangs) {
    {
        SCOPED_TRACE("the device alone");
        MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(16 * MiB) + "\n");
        ATTACH_OR_FAIL(drive, false);
        const DirectDevice device(drive.Device(), O_RDWR);
        ASSERT_TRUE(device.Open()) << std::strerror(errno);
        std::string read;
        // Shows that the device works first, so the errors below come from the vanishing.
        ASSERT_EQ(device.Read(0, MiB, read), 0);

        drive.Vanish();
        const auto start = Clock::now();
        EXPECT_EQ(device.Read(0, MiB, read), EIO);
        EXPECT_EQ(device.Write(MiB, Pattern(MiB, 7)), EIO);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(::open(drive.ImagePath().c_str(), O_RDONLY | O_CLOEXEC), -1);
        EXPECT_EQ(errno, ENXIO);
    }
    SCOPED_TRACE("ext4 mounted on it");
    // Started before the mount and checked after the inner block, so the time limit also covers
    // the teardown over a dead medium.
    const auto start = Clock::now();
    {
        MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(64 * MiB) + "\n");
        ASSERT_TRUE(drive.Format()) << drive.Why();
        const int fd = ::open((drive.Path() + "/photo.jpg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string bytes = Pattern(MiB, 8);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Brings the file and its first data to the medium while it still exists, so the failure
        // below belongs to the second write.
        EXPECT_EQ(::fsync(fd), 0);
        drive.Vanish();
        // A buffered write ends in the page cache and can succeed without the medium; the loss
        // shows at fsync().
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        const int synced = ::fsync(fd);
        // Saved at once, since close() may change errno.
        const int syncError = errno;
        ::close(fd);
        EXPECT_TRUE(written) << "into memory";
        EXPECT_EQ(synced, -1) << "nothing reaches a medium that is gone";
        EXPECT_EQ(syncError, EIO);
    }  // unmounted, detached and unserved here
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
}

TEST(FaultImage, AHeldRequestWaitsUntilReleased) {
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(16 * MiB) + "\n");
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    const std::string first = Pattern(Sector, 1), second = Pattern(Sector, 2);
    // Only the second write that touches the byte is held: not the first, not a read, not another place.
    drive.Hold(testsupport::FaultImageMount::Request::Write, 5 * MiB + 100, 2);
    ASSERT_EQ(device.Write(5 * MiB, first), 0);
    std::string read;
    ASSERT_EQ(device.Read(5 * MiB, Sector, read), 0);
    ASSERT_EQ(device.Write(6 * MiB, second), 0);
    int written = -1;
    // Needs its own thread, since the call does not return until the release.
    std::thread writer([&] { written = device.Write(5 * MiB, second); });
    // Kept and checked after the join: an assertion returning from here would destroy a running
    // std::thread, which ends the process. The release follows whatever the answer, so that the
    // join can finish.
    const bool held = drive.WaitUntilHeld();
    drive.Release();
    writer.join();
    EXPECT_TRUE(held);
    // Read after the join, so the thread's result is complete.
    EXPECT_EQ(written, 0);
    ASSERT_EQ(device.Read(5 * MiB, Sector, read), 0);
    EXPECT_TRUE(read == second);
}

TEST(FaultImage, AClaimedTwoTerabytesCostsWhatIsWritten) {
    // 2 * 1024 * 1024 MiB, that is 2199023255552 bytes.
    constexpr std::int64_t Claimed = 2LL * 1024 * 1024 * MiB;
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(Claimed) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(drive.ImagePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, Claimed);
    ATTACH_OR_FAIL(drive, false);
    const DirectDevice device(drive.Device(), O_RDWR);
    ASSERT_TRUE(device.Open()) << std::strerror(errno);
    EXPECT_EQ(device.Size(), Claimed);

    // The last MiB, the middle and the first. The seed comes from the offset, so the three blocks
    // differ and one found in another's place would show.
    for (const std::int64_t offset : {Claimed - MiB, Claimed / 2, std::int64_t{0}}) {
        const std::string written = Pattern(MiB, static_cast<unsigned>(offset / MiB));
        ASSERT_EQ(device.Write(offset, written), 0);
        std::string read;
        ASSERT_EQ(device.Read(offset, MiB, read), 0);
        EXPECT_TRUE(read == written) << "at " << offset;
    }
    std::string read;
    EXPECT_EQ(device.Read(Claimed, Sector, read), 0);  // the end of the device: nothing more
    EXPECT_EQ(read, "");
    const std::int64_t allocated = drive.BackingBytesAllocated();
    // The three blocks need 3 MiB at least; the upper bound leaves room for the bookkeeping of the
    // file system below. The -1 of a failed stat() fails here too.
    EXPECT_GE(allocated, 3 * MiB);
    EXPECT_LT(allocated, 16 * MiB);
}

TEST(FaultImage, ReadOnlyDeviceReadsAndRefusesWrites) {
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(16 * MiB) + "\n");
    const std::string written = Pattern(MiB, 9);
    {
        ATTACH_OR_FAIL(drive, false);
        const DirectDevice device(drive.Device(), O_RDWR);
        ASSERT_EQ(device.Write(MiB, written), 0);
    }
    // Attaching again detaches the first device, whose descriptor the inner block has closed. The
    // daemon goes on serving the same image, so the block written before must still be there.
    ATTACH_OR_FAIL(drive, true);
    EXPECT_EQ(SysBlock(drive.Device(), "ro"), "1");
    const DirectDevice reader(drive.Device(), O_RDONLY);
    std::string read;
    ASSERT_EQ(reader.Read(MiB, MiB, read), 0);
    EXPECT_TRUE(read == written);
    const DirectDevice writer(drive.Device(), O_RDWR);
    // The refusal may come at the open or at the write; the same errno is expected either way.
    EXPECT_EQ(writer.Open() ? writer.Write(MiB, Pattern(MiB, 11)) : errno, EPERM);
    ASSERT_EQ(reader.Read(MiB, MiB, read), 0);
    EXPECT_TRUE(read == written);
}

TEST(FaultImage, Ext4WithPackedMetadataTakesAFileOnAWrappedImage) {
    // Claims 1 GiB, keeps 256 MiB: the metadata, packed at the start, and a small file fit.
    MOUNT_IMAGE_OR_SKIP(drive, "size " + Size(1024 * MiB) + "\nwrap " + Size(256 * MiB) + "\n");
    ASSERT_TRUE(drive.Format()) << drive.Why();
    // Format() attaches the device itself, so the direct I/O check of ATTACH_OR_FAIL is made here
    // by hand.
    EXPECT_EQ(SysBlock(drive.Device(), "loop/dio"), "1");
    const std::string path = drive.Path() + "/photo.jpg";
    const std::string written = Pattern(4 * MiB, 10);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(written.data(), static_cast<std::streamsize>(written.size()));
        // Flushing hands the bytes to the kernel; they need not be on the device yet.
        ASSERT_TRUE(out.flush());
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // From the medium, not from memory.
    EXPECT_EQ(::fsync(fd), 0);
    // Dropping cached pages works on clean ones, so the fsync() has to come first. The read below
    // then goes through the wrapped image, where an overwritten block would show.
    EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    std::string read(written.size(), '\0');
    EXPECT_EQ(::pread(fd, read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
    ::close(fd);
    EXPECT_TRUE(read == written);
}

}  // namespace
