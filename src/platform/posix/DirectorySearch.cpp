#include "platform/DirectorySearch.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemCalls.h"
#include "platform/posix/MountTable.h"

namespace platform {

struct SearchHandle {
    DIR* dir = nullptr;
    dev_t device = 0;     // of the searched folder
    std::string folder;   // as given in the pattern, for the link-cycle check
    std::string mask;     // empty: every name
    // Identities of the searched folder and of every folder above it, found
    // the first time a link to a folder is met.
    std::optional<std::vector<std::pair<dev_t, ino_t>>> ancestors;

    ~SearchHandle() {
        if (dir != nullptr) ::closedir(dir);
    }
};

namespace {

enum class EntryKind { File, Folder, Skipped };

const std::vector<std::pair<dev_t, ino_t>>& AncestorsOf(SearchHandle& search) {
    if (!search.ancestors) {
        std::vector<std::pair<dev_t, ino_t>> ids;
        std::string path = ExpandFileName(search.folder.empty() ? "." : search.folder);
        while (true) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0) ids.emplace_back(info.st_dev, info.st_ino);
            if (path == "/") break;
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            const auto slash = path.find_last_of('/');
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
        search.ancestors = std::move(ids);
    }
    return *search.ancestors;
}

EntryKind KindFromMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Skipped;  // device nodes, FIFOs, sockets
}

// `volume` becomes the device of the link's target, when there is one.
EntryKind ClassifyLink(SearchHandle& search, const char* name, dev_t& volume) {
    struct stat target {};
    if (::fstatat(::dirfd(search.dir), name, &target, 0) != 0) return EntryKind::File;  // dangling
    volume = target.st_dev;
    const EntryKind kind = KindFromMode(target.st_mode);
    if (kind != EntryKind::Folder) return kind;
    for (const auto& [device, inode] : AncestorsOf(search))
        if (device == target.st_dev && inode == target.st_ino) return EntryKind::Skipped;  // a cycle
    return EntryKind::Folder;
}

// `volume` starts as the searched folder's device.
EntryKind Classify(SearchHandle& search, const dirent& entry, dev_t& volume) {
    switch (entry.d_type) {
        case DT_DIR: return EntryKind::Folder;
        case DT_REG: return EntryKind::File;
        case DT_LNK: return ClassifyLink(search, entry.d_name, volume);
        case DT_UNKNOWN: break;
        default: return EntryKind::Skipped;
    }
    struct stat info {};
    if (::fstatat(::dirfd(search.dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::File;
    if (S_ISLNK(info.st_mode)) return ClassifyLink(search, entry.d_name, volume);
    return KindFromMode(info.st_mode);
}

bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads entries until one passes the rules, the mask and the attribute filter.
int NextMatching(TSearchRec& rec) {
    SearchHandle& search = *rec.Handle;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(search.dir);
        // readdir tells an error (a damaged folder block, ...) from the end by errno alone.
        if (entry == nullptr) return errno != 0 ? errno : NoMoreFiles;
        dev_t volume = search.device;
        const EntryKind kind = Classify(search, *entry, volume);
        if (kind == EntryKind::Skipped) continue;
        if (!search.mask.empty() && ::fnmatch(search.mask.c_str(), entry->d_name, 0) != 0) continue;
        int attr = kind == EntryKind::Folder ? faDirectory : faArchive;
        if (entry->d_name[0] == '.' && !IsDotName(entry->d_name)) attr |= faHidden;
        if ((attr & rec.ExcludeAttr) != 0) continue;
        rec.Name = entry->d_name;
        rec.Attr = attr;
        rec.Volume = static_cast<std::uint64_t>(volume);
        return 0;
    }
}

}  // namespace

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

int FindFirst(const std::string& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    const auto slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.empty()) return NoMoreFiles;
    if (mask == "*" || mask == "*.*") mask.clear();

    // The access time of a folder is left alone where the system allows it.
    const char* openPath = folder.empty() ? "." : folder.c_str();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(openPath, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(openPath, flags);
    if (fd < 0) return errno;
    // Nothing of a disk lies there: the folder holds nothing to walk.
    if (posix::IsOnPseudoFileSystem(fd)) {
        ::close(fd);
        return NoMoreFiles;
    }
    struct stat folderInfo {};
    if (::fstat(fd, &folderInfo) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    auto search = std::make_unique<SearchHandle>();
    search->dir = ::fdopendir(fd);
    if (search->dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    search->device = folderInfo.st_dev;
    rec.Folder = TFolderId {static_cast<std::uint64_t>(folderInfo.st_dev), static_cast<std::uint64_t>(folderInfo.st_ino)};
    search->folder = std::move(folder);
    search->mask = std::move(mask);
    rec.Handle = std::move(search);
    // Hidden entries and folders are only returned when the mask asks for them.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    const int result = NextMatching(rec);
    if (result != 0) FindClose(rec);
    return result;
}

int FindNext(TSearchRec& rec) {
    if (!rec.Handle) return EBADF;
    return NextMatching(rec);
}

void FindClose(TSearchRec& rec) {
    rec.Handle.reset();
    rec.Folder.reset();
}

}  // namespace platform
