#include "platform/DirectorySearch.h"

#include <optional>
#include <vector>

#include "platform/win32/FolderIdentity.h"
#include "platform/win32/Win32.h"

namespace platform {

struct SearchHandle {
    HANDLE find = INVALID_HANDLE_VALUE;
    std::uint64_t volume = 0;  // of the searched folder
    std::string folder;  // the pattern up to its last separator, for the link-cycle check
    // Identities of the searched folder and of every folder above it, found
    // the first time a link to a folder is met.
    std::optional<std::vector<win32::FolderId>> ancestors;

    ~SearchHandle() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

namespace {

bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A junction, a folder symbolic link or a volume mount point: a folder entry
// that stands for another folder. Other reparse points (cloud placeholders,
// deduplicated files) are the folder itself and are not opened here.
bool IsFolderLink(const WIN32_FIND_DATAA& data) {
    constexpr DWORD kNameSurrogate = 0x20000000;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (data.dwReserved0 & kNameSurrogate) != 0 &&
           !IsDotName(data.cFileName);
}

// True for a link to the searched folder or to a folder above it: following
// it would walk the same tree again, without end.
bool LeadsUpTheSearchedPath(SearchHandle& search, const char* name) {
    const auto target = win32::FolderIdOf(search.folder + name);
    if (!target) return false;  // a dangling link: listing it fails quietly
    if (!search.ancestors) search.ancestors = win32::FolderAndAncestorIds(search.folder);
    for (const auto& ancestor : *search.ancestors)
        if (ancestor == *target) return true;
    return false;
}

// A link (a junction, a symbolic link to a folder or a file): an entry that may
// lead to another volume.
bool IsLink(const WIN32_FIND_DATAA& data) {
    constexpr DWORD kNameSurrogate = 0x20000000;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (data.dwReserved0 & kNameSurrogate) != 0 &&
           !IsDotName(data.cFileName);
}

// The volume the entry lies on: a link's target's, else the searched folder's.
std::uint64_t VolumeOf(const SearchHandle& search, const WIN32_FIND_DATAA& data) {
    if (!IsLink(data)) return search.volume;
    const auto target = win32::FolderIdOf(search.folder + data.cFileName);
    return target ? target->volume : search.volume;
}

// Fills `rec` from `data` when the entry passes the attribute filter and the walk rules.
bool Accept(TSearchRec& rec, const WIN32_FIND_DATAA& data) {
    if ((data.dwFileAttributes & static_cast<DWORD>(rec.ExcludeAttr)) != 0) return false;
    if (IsFolderLink(data) && LeadsUpTheSearchedPath(*rec.Handle, data.cFileName)) return false;
    rec.Name = data.cFileName;
    rec.Attr = static_cast<int>(data.dwFileAttributes);
    rec.Volume = VolumeOf(*rec.Handle, data);
    return true;
}

int NextMatching(TSearchRec& rec) {
    WIN32_FIND_DATAA data;
    while (true) {
        if (!::FindNextFileA(rec.Handle->find, &data)) {
            const DWORD error = ::GetLastError();
            return error != 0 && error != ERROR_NO_MORE_FILES ? static_cast<int>(error) : NoMoreFiles;
        }
        if (Accept(rec, data)) return 0;
    }
}

}  // namespace

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;

int FindFirst(const std::string& pattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    WIN32_FIND_DATAA data;
    const HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // A folder that exists but holds nothing that matches (an empty drive's
        // root has no "." entry); a missing folder is ERROR_PATH_NOT_FOUND.
        const DWORD error = ::GetLastError();
        return error != 0 && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES ? static_cast<int>(error)
                                                                                         : NoMoreFiles;
    }
    auto search = std::make_unique<SearchHandle>();
    search->find = find;
    const auto separator = pattern.find_last_of("\\/:");
    search->folder = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
    if (const auto id = win32::FolderIdOf(search->folder.empty() ? "." : search->folder)) {
        search->volume = id->volume;
        rec.Folder = TFolderId {id->volume, (std::uint64_t {id->indexHigh} << 32) | id->indexLow};
    }
    rec.Handle = std::move(search);
    // Hidden, system and volume entries and folders are only returned when the mask asks for them.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    const int result = Accept(rec, data) ? 0 : NextMatching(rec);
    if (result != 0) FindClose(rec);
    return result;
}

int FindNext(TSearchRec& rec) {
    if (!rec.Handle) return ERROR_INVALID_HANDLE;
    return NextMatching(rec);
}

void FindClose(TSearchRec& rec) {
    rec.Handle.reset();
    rec.Folder.reset();
}

}  // namespace platform
