// The FUSE side of the block image. The state folder holds:
//   medium   the description (see FaultImage.h), read once at start;
//   backing  the bytes the medium keeps, a sparse file made here;
//   control  written by the test, looked at before every request:
//              "vanish" makes every later open, read, write and flush to the
//              medium fail (ENXIO), as after a stick was pulled out;
//              "hold read|write <offset> <n>": the n-th read (or write) that
//              touches the byte at <offset> ("any": wherever it goes), counted
//              from when this control was written, waits before it reaches the
//              medium until the control says "release" (at most a minute), so
//              that a test knows where the program it watches is;
//   status   written here: "held read|write <offset>" while a request waits.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include "faultfs/ImageDaemon.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faultfs/FaultImage.h"

namespace faultfs {

namespace {

constexpr const char* ImageName = "/image";
constexpr unsigned RequestBytes = 1024 * 1024;  // the largest read or write the kernel sends

std::mutex mediumLock;
Medium* medium = nullptr;
Pacer pacer;
std::string controlPath;
std::string statusPath;

struct Control {
    bool vanished = false;
    bool released = false;
    bool holdWrite = false;
    std::int64_t holdOffset = -1;  // -1: nothing to hold
    bool holdAnywhere = false;     // the n-th request wherever it goes
    long holdNth = 0;
    long seen = 0;  // requests of that kind that touched the offset since the control was written
};

std::mutex controlLock;
Control control;

// The control as the test last wrote it. The file is read again only when the
// test replaced it (a new inode or time), so that a request costs one stat.
// The caller holds controlLock.
const Control& CurrentControl() {
    static ino_t seenInode = 0;
    static timespec seenTime{};
    struct stat st {};
    if (::stat(controlPath.c_str(), &st) != 0) return control = Control{};
    if (st.st_ino == seenInode && st.st_mtim.tv_sec == seenTime.tv_sec && st.st_mtim.tv_nsec == seenTime.tv_nsec)
        return control;
    seenInode = st.st_ino;
    seenTime = st.st_mtim;
    control = Control{};
    std::ifstream in(controlPath);
    for (std::string word; in >> word;) {
        if (word == "vanish") control.vanished = true;
        if (word == "release") control.released = true;
        if (word == "hold") {
            std::string kind, offset;
            in >> kind >> offset >> control.holdNth;
            control.holdWrite = kind == "write";
            control.holdAnywhere = offset == "any";
            control.holdOffset = control.holdAnywhere ? 0 : std::atoll(offset.c_str());
            if (!in) control.holdOffset = -1;
        }
    }
    return control;
}

bool Vanished() {
    std::lock_guard<std::mutex> guard(controlLock);
    return CurrentControl().vanished;
}

void WriteStatus(const std::string& text) {
    const std::string temporary = statusPath + ".new";
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), statusPath.c_str());
}

// Waits here if the control holds this request.
void HoldIfAsked(bool write, std::int64_t offset, std::int64_t count) {
    {
        std::lock_guard<std::mutex> guard(controlLock);
        CurrentControl();
        const bool touches = control.holdAnywhere || (offset <= control.holdOffset && offset + count > control.holdOffset);
        if (control.holdOffset < 0 || control.holdWrite != write || !touches || ++control.seen != control.holdNth)
            return;
    }
    WriteStatus(std::string("held ") + (write ? "write " : "read ") + std::to_string(offset) + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> guard(controlLock);
            if (CurrentControl().released) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteStatus("");
}

void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    connection->max_write = RequestBytes;
    connection->max_read = RequestBytes;
    connection->max_readahead = RequestBytes;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    st->st_mtime = st->st_ctime = st->st_atime = 1000000000;
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, ImageName) != 0) return -ENOENT;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(medium->Faults().size);
    st->st_blocks = st->st_size / 512;
    st->st_blksize = 4096;
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOTDIR;
    for (const char* name : {".", "..", ImageName + 1}) fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, struct fuse_file_info* info) {
    if (std::strcmp(path, ImageName) != 0) return -ENOENT;
    if (Vanished()) return -ENXIO;
    // Every read and write reaches the medium, at the size asked: nothing from the page cache.
    info->direct_io = 1;
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    if (Vanished()) return -ENXIO;
    HoldIfAsked(false, offset, static_cast<std::int64_t>(size));
    std::unique_lock<std::mutex> guard(mediumLock);
    const std::int64_t result = medium->Read(buffer, offset, static_cast<std::int64_t>(size));
    guard.unlock();  // a slow range keeps this request, not the others
    if (result > 0) std::this_thread::sleep_until(pacer.Due(SlowDelay(medium->Faults().slow, offset, result)));
    return static_cast<int>(result);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    if (Vanished()) return -ENXIO;
    HoldIfAsked(true, offset, static_cast<std::int64_t>(size));
    std::unique_lock<std::mutex> guard(mediumLock);
    const std::int64_t result = medium->Write(buffer, offset, static_cast<std::int64_t>(size));
    guard.unlock();
    if (result > 0) std::this_thread::sleep_until(pacer.Due(SlowDelay(medium->Faults().slow, offset, result)));
    return static_cast<int>(result);
}

int Truncate(const char* path, off_t size, struct fuse_file_info*) {
    if (std::strcmp(path, ImageName) != 0) return -ENOENT;
    return size == medium->Faults().size ? 0 : -EPERM;  // a drive keeps its size
}

int Fsync(const char*, int, struct fuse_file_info*) { return Vanished() ? -ENXIO : 0; }

}  // namespace

int ServeImage(const char* program, const std::string& stateFolder, const char* mountPoint) {
    std::ifstream description(stateFolder + "/medium");
    std::stringstream text;
    text << description.rdbuf();
    MediumFaults faults;
    try {
        faults = Medium::Parse(text.str());
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
    const std::string backingPath = stateFolder + "/backing";
    const int backing = ::open(backingPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (backing < 0) {
        std::cerr << "faultfs: " << backingPath << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    Medium served(faults, backing);
    medium = &served;
    // libfuse leaves the working folder for "/": the control must be found from there.
    char* absolute = ::realpath(stateFolder.c_str(), nullptr);
    controlPath = std::string(absolute != nullptr ? absolute : stateFolder.c_str()) + "/control";
    statusPath = std::string(absolute != nullptr ? absolute : stateFolder.c_str()) + "/status";
    std::free(absolute);

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;
    operations.fsync = Fsync;

    const std::string options = "fsname=faultfs-image,subtype=faultfs,default_permissions,allow_other,max_read=" +
                                std::to_string(RequestBytes);
    char* fuseArguments[] = {const_cast<char*>(program), const_cast<char*>(mountPoint), const_cast<char*>("-f"),
                             const_cast<char*>("-o"), const_cast<char*>(options.c_str()), nullptr};
    const int status = fuse_main(5, fuseArguments, &operations, nullptr);
    ::close(backing);
    return status;
}

}  // namespace faultfs
