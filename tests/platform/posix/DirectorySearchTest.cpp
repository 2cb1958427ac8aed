/*
 * Checks the directory search and the recursive walk against real file systems: temporary folders,
 * a mounted tmpfs and the kernel's own mounts. The tests that build a folder gather what comes
 * back through List, a FindFirst/FindNext loop or WalkWithin, then compare it with fixed names and
 * attributes or with what the system itself reports. A search starts with FindFirst, where 0 means
 * the record already holds an entry, and goes on with FindNext on that same record until the
 * result is no longer 0.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/DirectorySearch.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::EveryEntryIn;
using testsupport::List;
using testsupport::Walk;

namespace {

// The walk on another thread, so that a hang fails the test instead of stopping it.
std::vector<std::string> WalkWithin(const std::string& root, std::chrono::seconds limit) {
    // The root is copied into the thread and the list comes back through the future, so the two
    // threads share no data while the walk runs.
    auto walk = std::async(std::launch::async, [root] {
        std::vector<std::string> files;
        Walk(root, files);
        return files;
    });
    // With launch::async the result is never deferred, so anything but ready means that the limit
    // has passed.
    if (walk.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the walk of " << root << " did not end";
        // The destructor of a future made by std::async waits for its thread, so returning or
        // throwing here would hang as well. _Exit runs no destructors: the temporary folder stays
        // on disk and the remaining tests do not run.
        std::_Exit(1);  // a hung walk cannot be joined
    }
    return walk.get();
}

// Six entries are the three files, "sub", "." and "..". The folders are compared for equality, so
// "." and ".." must not carry faHidden although their names start with a dot. at() throws on a
// name that is absent, which fails the test.
TEST(DirectorySearch, ReturnsDotEntriesFilesAndFoldersWithAttributes) {
    testsupport::TempDir dir;
    dir.WriteFile("a.txt", 1);
    dir.WriteFile("noextension", 1);
    dir.WriteFile(".hidden", 1);
    dir.MakeDir("sub");
    const auto entries = List(dir.Path());
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries.at("."), faDirectory);
    EXPECT_EQ(entries.at(".."), faDirectory);
    EXPECT_EQ(entries.at("sub"), faDirectory);
    EXPECT_EQ(entries.at("a.txt") & faDirectory, 0);
    EXPECT_EQ(entries.at("noextension") & faDirectory, 0);  // "*.*" matches names without a dot
    EXPECT_EQ(entries.at(".hidden") & faHidden, faHidden);
}

// The mask adds kinds to the plain files. Without faHidden or faDirectory only "plain" is left;
// faHidden brings ".hidden" (2); faDirectory brings "sub", "." and ".." but not ".hidden" (4).
TEST(DirectorySearch, MaskLeavesOutHiddenEntriesAndFoldersNotAskedFor) {
    testsupport::TempDir dir;
    dir.WriteFile("plain", 1);
    dir.WriteFile(".hidden", 1);
    dir.MakeDir("sub");
    EXPECT_EQ(List(dir.Path(), faArchive | faReadOnly).size(), 1u);
    EXPECT_EQ(List(dir.Path(), faArchive | faHidden).size(), 2u);
    EXPECT_EQ(List(dir.Path(), faArchive | faDirectory).size(), 4u);
}

TEST(DirectorySearch, KernelPseudoFileSystemsCannotBeListed) {
    for (const char* folder : {"/proc", "/sys", "/proc/self"}) {
        // A container or a small system may lack one of these mounts, which is no failure of the
        // search.
        if (!fs::exists(folder)) continue;
        TSearchRec rec;
        // Nothing of a disk lies there: an empty folder, not an error to report.
        EXPECT_EQ(FindFirst(EveryEntryIn(folder), faAnyFile, rec), NoMoreFiles) << folder;
    }
    // Even an empty tmpfs folder yields ".", so 0 is expected whatever it holds at the time.
    if (fs::is_directory("/dev/shm")) {  // a tmpfs holds real files and is listed
        TSearchRec rec;
        EXPECT_EQ(FindFirst("/dev/shm/*.*", faAnyFile, rec), 0);
    }
}

TEST(DirectorySearch, WalkRulesForLinksAndSpecialFiles) {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/a/file1", 10);
    dir.WriteFile("root/a/b/file2", 10);
    fs::create_directory_symlink(root, root + "/a/b/cycle");        // back to the top: a cycle
    fs::create_directory_symlink(root + "/a", root + "/a/b/self");  // to an ancestor
    // A symbolic link may be made before its target exists; the next line creates "outside", so
    // the link is valid once the walk starts.
    fs::create_directory_symlink(dir / "outside", root + "/linkdir");
    dir.WriteFile("outside/file3", 10);
    // Both links are expected under their own names: one leads to a regular file, the other to
    // nothing, since "missing" is never created.
    fs::create_symlink(root + "/a/file1", root + "/linkfile");
    fs::create_symlink(root + "/missing", root + "/dangling");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/socket";
    // Strictly less, so that the zeroed address keeps a terminating zero after the copied path. A
    // very long temporary path stops the test here.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket node in the folder; nobody needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Making a device node can be refused even to root, so the outcome is kept rather than
    // asserted. The expected set is the same either way, because the walk must leave the node out.
    const bool haveDevice = ::geteuid() == 0 && ::mknod((root + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // A link is judged by what it leads to: "linkfile" is listed, this one is not.
    fs::create_symlink(root + "/fifo", root + "/linkfifo");

    auto files = WalkWithin(root, std::chrono::seconds(20));
    ::close(sock);
    // The set removes the order of the walk from the comparison, but also hides duplicates, hence
    // the separate count below.
    std::set<std::string> found(files.begin(), files.end());
    const std::set<std::string> expected = {root + "/a/file1", root + "/a/b/file2", root + "/linkdir/file3",
                                            root + "/linkfile", root + "/dangling"};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(files.size(), expected.size());  // each once: the cycle was not followed
    // The skip comes after the checks, and a failure already recorded above still counts as a
    // failure.
    if (!haveDevice) GTEST_SKIP() << "device node not made (needs root); the rest was checked";
}

// A link's entry lies on its target's file system; a folder's own on the folder's.
TEST(DirectorySearch, EntriesTellTheVolumeTheyLeadTo) {
    testsupport::TmpfsMount other(1024 * 1024);
    if (!other.Mounted()) GTEST_SKIP() << "tmpfs not mounted: " << other.Why();
    testsupport::TempDir dir;
    dir.WriteFile("own", 1);
    fs::create_directory(other.Path() + "/folder");
    std::ofstream(other.Path() + "/file") << "x";
    fs::create_directory_symlink(other.Path() + "/folder", dir / "to-folder");
    fs::create_symlink(other.Path() + "/file", dir / "to-file");
    fs::create_symlink(dir / "own", dir / "to-own");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    struct stat here {}, there {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &here), 0);
    ASSERT_EQ(::stat(other.Path().c_str(), &there), 0);
    // With a single device number for both, the map below would match even if links reported the
    // volume they lie on.
    ASSERT_NE(here.st_dev, there.st_dev);
    std::map<std::string, std::uint64_t> volumes;
    TSearchRec rec;
    for (int result = FindFirst(EveryEntryIn(dir.Path()), faAnyFile, rec); result == 0; result = FindNext(rec))
        volumes[rec.Name] = rec.Volume;
    const std::uint64_t local = here.st_dev, remote = there.st_dev;
    // Comparing whole maps also catches extra or absent entries. "dangling" has no target to take
    // a volume from, so it keeps that of its folder.
    EXPECT_EQ(volumes, (std::map<std::string, std::uint64_t>{{".", local}, {"..", local}, {"own", local},
                                                              {"to-folder", remote}, {"to-file", remote},
                                                              {"to-own", local}, {"dangling", local}}));
}

TEST(DirectorySearch, ListingOrderIsTheSystems) {
    testsupport::TempDir dir;
    for (int i = 0; i < 50; ++i) dir.WriteFile("f" + std::to_string(i), 0);
    std::vector<std::string> ours;
    TSearchRec rec;
    ASSERT_EQ(FindFirst(EveryEntryIn(dir.Path()), faAnyFile, rec), 0);
    // FindFirst has already filled the record, so the name is stored before FindNext overwrites
    // it.
    do ours.push_back(rec.Name);
    while (FindNext(rec) == 0);
    std::vector<std::string> system;
    for (const auto& entry : fs::directory_iterator(dir.Path())) system.push_back(entry.path().filename());
    // directory_iterator leaves out "." and "..", while the search returns them. Removing them
    // keeps the order of the rest, which must match unsorted.
    ours.erase(std::remove_if(ours.begin(), ours.end(), [](const std::string& n) { return n == "." || n == ".."; }),
               ours.end());
    EXPECT_EQ(ours, system);
}

}  // namespace
