// The least a file analysis can do: walk a tree with opendir/readdir and read
// every regular file once, into a reused 512 KiB buffer, with the same cache
// advice as the program. Prints "files=N bytes=N seconds=S".
//   leanread DIR              one file after the other
//   leanread --depth N DIR    N threads read the files the walk lists, N files in flight
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 524288;
std::atomic<long long> files{0};
std::atomic<long long> bytes{0};
std::atomic<int> failures{0};

// The program's cache advice: drop what is cached; a sequential hint past the
// kernel's first read-ahead window.
void ReadFile(int dirFd, const char* name, char* buffer) {
    int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0) fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ++failures;
        return;
    }
    struct stat info {};
    ::fstat(fd, &info);
    if (info.st_size > 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (info.st_size > 128 * 1024) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ssize_t n;
    long long read = 0;
    while ((n = ::read(fd, buffer, kBlock)) > 0) read += n;
    if (n < 0) ++failures;
    bytes += read;
    ++files;
    ::close(fd);
}

// The files the walk listed and no thread has taken yet: at most `depth` of them.
class TQueue {
public:
    explicit TQueue(std::size_t depth) : FDepth(depth) {}
    void Push(std::string path) {
        std::unique_lock lock(FMutex);
        FRoom.wait(lock, [&] { return FPaths.size() < FDepth; });
        FPaths.push_back(std::move(path));
        FReady.notify_one();
    }
    bool Pop(std::string& path) {
        std::unique_lock lock(FMutex);
        FReady.wait(lock, [&] { return !FPaths.empty() || FEnded; });
        if (FPaths.empty()) return false;
        path = std::move(FPaths.front());
        FPaths.pop_front();
        FRoom.notify_one();
        return true;
    }
    void End() {
        std::lock_guard lock(FMutex);
        FEnded = true;
        FReady.notify_all();
    }

private:
    std::size_t FDepth;
    std::mutex FMutex;
    std::condition_variable FReady, FRoom;
    std::deque<std::string> FPaths;
    bool FEnded = false;
};

std::unique_ptr<char[]> buffer;  // the one buffer of the sequential reader
TQueue* queue = nullptr;         // set: the walk hands files to the threads

void Walk(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) Walk(folder + "/" + name);
        else if (type == DT_REG && queue != nullptr) queue->Push(folder + "/" + name);
        else if (type == DT_REG) ReadFile(::dirfd(dir), entry->d_name, buffer.get());
    }
    ::closedir(dir);
}

}  // namespace

int main(int argc, char* argv[]) {
    int depth = 0;
    if (argc == 4 && std::string(argv[1]) == "--depth") depth = std::atoi(argv[2]);
    if (argc != 2 && depth <= 0) {
        std::fprintf(stderr, "usage: leanread [--depth N] DIR\n");
        return 2;
    }
    const std::string root = argv[argc - 1];
    buffer = std::make_unique<char[]>(kBlock);
    const auto start = std::chrono::steady_clock::now();
    if (depth == 0) {
        Walk(root);
    } else {
        TQueue pending(static_cast<std::size_t>(depth));
        queue = &pending;
        std::vector<std::thread> threads;
        for (int i = 0; i < depth; ++i)
            threads.emplace_back([&pending] {
                const auto own = std::make_unique<char[]>(kBlock);
                for (std::string path; pending.Pop(path);) ReadFile(AT_FDCWD, path.c_str(), own.get());
            });
        Walk(root);
        pending.End();
        for (std::thread& thread : threads) thread.join();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("files=%lld bytes=%lld seconds=%.3f\n", files.load(), bytes.load(), elapsed.count());
    return failures == 0 ? 0 : 1;
}
