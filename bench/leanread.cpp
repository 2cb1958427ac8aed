// The least a file analysis can do: walk a tree with opendir/readdir and read
// every regular file once, into one reused 512 KiB buffer, with the same cache
// advice as the program. Prints "files=N bytes=N seconds=S".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlock = 524288;
long long files = 0;
long long bytes = 0;
int failures = 0;
std::unique_ptr<char[]> buffer;

void ReadFile(int dirFd, const char* name) {
    int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0) fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ++failures;
        return;
    }
    struct stat info {};
    ::fstat(fd, &info);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ssize_t n;
    while ((n = ::read(fd, buffer.get(), kBlock)) > 0) bytes += n;
    if (n < 0) ++failures;
    ++files;
    ::close(fd);
}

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
        else if (type == DT_REG) ReadFile(::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: leanread DIR\n");
        return 2;
    }
    buffer = std::make_unique<char[]>(kBlock);
    const auto start = std::chrono::steady_clock::now();
    Walk(argv[1]);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("files=%lld bytes=%lld seconds=%.3f\n", files, bytes, elapsed.count());
    return failures == 0 ? 0 : 1;
}
