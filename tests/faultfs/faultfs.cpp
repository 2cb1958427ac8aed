// faultfs: a FUSE file system that serves a tree described by a test, with
// the faults the description asks for. Run by tests/faultfs/FaultFsMount.
//
//   faultfs <state folder> <mount point>
//   faultfs --image <state folder> <mount point>   serves a block image instead (ImageDaemon.h)
//
// The state folder holds:
//   tree     the description (see FaultTree.h), read once at start;
//   control  written by the test, read again whenever it matters:
//              "free <bytes>" or "free fail" sets the free space (or makes the query fail),
//              "release" lets held reads, writes and flushes go on;
//              "cut drop" or "cut reorder" with it makes a held flush a power cut;
//   changes  written here: one line for every request that would change the
//            drive (create, write, truncate, unlink, ...), with its outcome;
//   status   written here: "held <path>" while a request waits for "release".
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "faultfs/FaultTree.h"
#include "faultfs/ImageDaemon.h"

namespace {

using faultfs::Node;

std::mutex treeLock;  // guards the tree and the files of the state folder
faultfs::Tree* tree = nullptr;
faultfs::Pacer pacer;  // slow ranges
std::string stateFolder;
std::atomic<int> holding{0};

struct Control {
    bool freeFails = false;
    std::int64_t free = -1;  // -1: capacity less what created files hold
    bool released = false;
    std::string cut;  // "drop" or "reorder": the held flush is a power cut
};

Control ReadControl() {
    Control control;
    std::ifstream in(stateFolder + "/control");
    std::string word;
    while (in >> word) {
        if (word == "release") {
            control.released = true;
        } else if (word == "cut") {
            in >> control.cut;
        } else if (word == "free") {
            std::string value;
            in >> value;
            if (value == "fail") {
                control.freeFails = true;
            } else {
                control.freeFails = false;
                control.free = std::stoll(value);
            }
        }
    }
    return control;
}

void WriteStatus(const std::string& text) {
    const std::string temporary = stateFolder + "/status.new";
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), (stateFolder + "/status").c_str());
}

void RecordChange(const std::string& line) {
    std::ofstream(stateFolder + "/changes", std::ios::app) << line << '\n';
}

std::string OutcomeText(int result) { return result < 0 ? std::string(" failed: ") + std::strerror(-result) : ""; }

// Waits, without the tree lock, until the test writes "release" (at most a
// minute, so that a test that forgets cannot hang the machine).
// A request's path for the records: FUSE gives none for a file removed while it was open.
const char* Named(const char* path) { return path != nullptr ? path : "(removed)"; }

void HoldUntilReleased(const char* path) {
    ++holding;
    WriteStatus(std::string("held ") + Named(path) + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> guard(treeLock);
            if (ReadControl().released) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (--holding == 0) WriteStatus("");
}

void FillAttributes(const Node& node, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mtime = st->st_ctime = st->st_atime = 1000000000;  // the tree never changes by itself
    st->st_nlink = 1;
    st->st_uid = 0;
    st->st_gid = 0;
    switch (node.kind) {
        case Node::Kind::Folder:
            st->st_mode = S_IFDIR | node.mode;
            st->st_nlink = 2;
            break;
        case Node::Kind::Link:
            st->st_mode = S_IFLNK | 0777;
            st->st_size = static_cast<off_t>(node.target.size());
            break;
        case Node::Kind::File:
            st->st_mode = S_IFREG | node.mode;
            st->st_size = node.created ? static_cast<off_t>(node.data.size()) : node.size;
            break;
    }
    st->st_blocks = (st->st_size + 511) / 512;
}

void* Init(struct fuse_conn_info*, struct fuse_config* config) {
    // Every request reaches this process: nothing is answered from the kernel's caches.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    // The kernel tells of a closed file after the close returns, so a file
    // removed right after it is closed may still look open: remove it at once,
    // as a disk's file system does, rather than hide it under another name.
    config->hard_remove = 1;
    return nullptr;
}

// The name of the thread that made the request, as the system keeps it.
std::string CallerThreadName() {
    std::ifstream comm("/proc/" + std::to_string(fuse_get_context()->pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
    // Before the lock, so that other threads' requests go on meanwhile. (A
    // slow listing would not do: the system lists a folder for one reader at a time.)
    const faultfs::DriveFaults& faults = tree->Faults();  // never changed once read
    if (faults.slowStatMs > 0) {
        const std::string caller = CallerThreadName();
        if (!caller.empty() && faults.slowStatThread.rfind(caller, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.slowStatMs));
    }
    std::lock_guard<std::mutex> guard(treeLock);
    const Node* node = tree->Find(path);
    if (node == nullptr) return -ENOENT;
    FillAttributes(*node, st);
    return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
    std::lock_guard<std::mutex> guard(treeLock);
    const Node* node = tree->Find(path);
    if (node == nullptr) return -ENOENT;
    if (node->kind != Node::Kind::Link) return -EINVAL;
    std::snprintf(buffer, size, "%s", node->target.c_str());
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
    std::lock_guard<std::mutex> guard(treeLock);
    const Node* node = tree->Find(path);
    if (node == nullptr) return -ENOENT;
    if (node->kind != Node::Kind::Folder) return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string& name : node->children) fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, struct fuse_file_info* info) {
    std::lock_guard<std::mutex> guard(treeLock);
    Node* node = tree->Find(path);
    if (node == nullptr) return -ENOENT;
    const bool writing = (info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC) != 0;
    if (!writing) return 0;
    int result = node->created ? 0 : -EACCES;
    if (result == 0 && (info->flags & O_TRUNC) != 0) node->data.clear();
    RecordChange(std::string("open-for-writing ") + Named(path) + OutcomeText(result));
    return result;
}

// Finds the node and plans a transfer on it with `plan(node, released)`; when the
// plan says to hold, waits for the test's release without the lock, then finds
// the node again (it may be gone) and plans anew.
template <typename NodeT, typename Plan>
faultfs::Outcome PlanAfterAnyHold(std::unique_lock<std::mutex>& guard, const char* path, NodeT*& node, Plan plan) {
    node = tree->Find(path);
    if (node == nullptr) return {-ENOENT};
    faultfs::Outcome outcome = plan(*node, ReadControl().released);
    if (!outcome.mustHold) return outcome;
    guard.unlock();
    HoldUntilReleased(path);
    guard.lock();
    node = tree->Find(path);
    if (node == nullptr) return {-ENOENT};
    return plan(*node, true);
}

int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    std::unique_lock<std::mutex> guard(treeLock);
    const Node* node = nullptr;
    const faultfs::Outcome plan = PlanAfterAnyHold(guard, path, node, [&](const Node& found, bool released) {
        return tree->PlanRead(found, offset, static_cast<std::int64_t>(size), released);
    });
    if (plan.error != 0) return plan.error;
    for (std::int64_t i = 0; i < plan.count; ++i)
        buffer[i] = node->created ? tree->ReadCreated(*node, offset + i) : faultfs::Tree::ServedByte(offset + i);
    const auto delay = node->created ? tree->Delay(*node, offset, plan.count) : std::chrono::microseconds(0);
    guard.unlock();  // a slow drive keeps this request, not the others
    std::this_thread::sleep_until(pacer.Due(delay));
    return static_cast<int>(plan.count);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    std::unique_lock<std::mutex> guard(treeLock);
    Node* node = nullptr;
    const faultfs::Outcome plan = PlanAfterAnyHold(guard, path, node, [&](Node& found, bool released) {
        return tree->PlanWrite(found, offset, static_cast<std::int64_t>(size), released);
    });
    if (plan.error == -ENOENT && node == nullptr) return -ENOENT;
    const int result = plan.error != 0 ? plan.error : static_cast<int>(plan.count);
    RecordChange("write " + std::string(Named(path)) + " " + std::to_string(offset) + " " + std::to_string(size) +
                 OutcomeText(result));
    if (result <= 0) return result;
    tree->WriteCreated(*node, offset, buffer, plan.count);
    const auto delay = tree->Delay(*node, offset, plan.count);
    guard.unlock();
    std::this_thread::sleep_until(pacer.Due(delay));
    return result;
}

int Create(const char* path, mode_t mode, struct fuse_file_info*) {
    std::lock_guard<std::mutex> guard(treeLock);
    const int result = tree->Create(path, mode);
    RecordChange(std::string("create ") + Named(path) + OutcomeText(result));
    return result;
}

int Truncate(const char* path, off_t size, struct fuse_file_info*) {
    std::lock_guard<std::mutex> guard(treeLock);
    Node* node = tree->Find(path);
    int result = node == nullptr ? -ENOENT : node->created ? 0 : -EACCES;
    if (result == 0) node->data.resize(static_cast<std::size_t>(size));
    RecordChange("truncate " + std::string(Named(path)) + " " + std::to_string(size) + OutcomeText(result));
    return result;
}

int Unlink(const char* path) {
    std::lock_guard<std::mutex> guard(treeLock);
    const int result = tree->Unlink(path);
    RecordChange(std::string("unlink ") + Named(path) + OutcomeText(result));
    return result;
}

int Refuse(const char* what, const char* path) {
    std::lock_guard<std::mutex> guard(treeLock);
    RecordChange(std::string(what) + " " + Named(path) + OutcomeText(-EPERM));
    return -EPERM;
}

int MakeDir(const char* path, mode_t) { return Refuse("mkdir", path); }
int RemoveDir(const char* path) { return Refuse("rmdir", path); }
int Rename(const char* from, const char*, unsigned int) { return Refuse("rename", from); }
int Chmod(const char* path, mode_t, struct fuse_file_info*) { return Refuse("chmod", path); }
int Chown(const char* path, uid_t, gid_t, struct fuse_file_info*) { return Refuse("chown", path); }
int Utimens(const char* path, const struct timespec*, struct fuse_file_info*) { return Refuse("utimens", path); }
int SymLink(const char*, const char* path) { return Refuse("symlink", path); }
int MakeNode(const char* path, mode_t, dev_t) { return Refuse("mknod", path); }

int Fsync(const char* path, int, struct fuse_file_info*) {
    static int flushes = 0;  // of created files, guarded by treeLock
    std::unique_lock<std::mutex> guard(treeLock);
    Node* node = tree->Find(path);
    if (node != nullptr && node->created && ++flushes == tree->Faults().holdFsync) {
        guard.unlock();
        HoldUntilReleased(path);
        guard.lock();
        const std::string cut = ReadControl().cut;
        if (cut == "drop" || cut == "reorder") {
            tree->PowerCut(cut == "reorder");
            RecordChange(std::string("power-cut ") + cut + " at fsync " + Named(path));
            return -EIO;
        }
        node = tree->Find(path);
    }
    const int result = node != nullptr && node->created && tree->Faults().fsyncEio ? -EIO : 0;
    if (result == 0 && node != nullptr && node->created) faultfs::Tree::Flushed(*node);
    RecordChange(std::string("fsync ") + Named(path) + OutcomeText(result));
    return result;
}

int StatFs(const char*, struct statvfs* st) {
    std::lock_guard<std::mutex> guard(treeLock);
    const Control control = ReadControl();
    if (control.freeFails) return -EIO;
    const std::int64_t capacity = tree->Faults().capacity;
    const std::int64_t free =
        control.free >= 0 ? control.free : std::max<std::int64_t>(0, capacity - tree->BytesHeld());
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = static_cast<fsblkcnt_t>(std::max(capacity, free) / 4096);
    st->f_bfree = st->f_bavail = static_cast<fsblkcnt_t>(free / 4096);
    st->f_files = 1000000;
    st->f_ffree = 1000000;
    st->f_namemax = 255;
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--image") == 0) return faultfs::ServeImage(argv[0], argv[2], argv[3]);
    if (argc != 3) {
        std::cerr << "usage: faultfs [--image] <state folder> <mount point>\n";
        return 2;
    }
    stateFolder = argv[1];
    std::ifstream description(stateFolder + "/tree");
    std::stringstream text;
    text << description.rdbuf();
    faultfs::Tree parsed;
    try {
        parsed = faultfs::Tree::Parse(text.str());
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
    tree = &parsed;

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.create = Create;
    operations.truncate = Truncate;
    operations.unlink = Unlink;
    operations.mkdir = MakeDir;
    operations.rmdir = RemoveDir;
    operations.rename = Rename;
    operations.chmod = Chmod;
    operations.chown = Chown;
    operations.utimens = Utimens;
    operations.symlink = SymLink;
    operations.mknod = MakeNode;
    operations.fsync = Fsync;
    operations.statfs = StatFs;

    // In the foreground, so that the test that started it can end it; open to
    // every user with the usual permission checks, for the tests that run as one.
    char* fuseArguments[] = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                             const_cast<char*>("fsname=faultfs,subtype=faultfs,default_permissions,allow_other"),
                             nullptr};
    return fuse_main(5, fuseArguments, &operations, nullptr);
}
