#include "platform/DirectorySearch.h"

#include <optional>
#include <vector>

#include "platform/win32/FolderIdentity.h"
#include "platform/win32/Win32.h"

namespace platform {

struct SearchHandle {
    HANDLE find = INVALID_HANDLE_VALUE;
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

// Fills `rec` from `data` when the entry passes the attribute filter and the walk rules.
bool Accept(TSearchRec& rec, const WIN32_FIND_DATAA& data) {
    if ((data.dwFileAttributes & static_cast<DWORD>(rec.ExcludeAttr)) != 0) return false;
    if (IsFolderLink(data) && LeadsUpTheSearchedPath(*rec.Handle, data.cFileName)) return false;
    rec.Name = data.cFileName;
    rec.Attr = static_cast<int>(data.dwFileAttributes);
    return true;
}

int NextMatching(TSearchRec& rec) {
    WIN32_FIND_DATAA data;
    while (true) {
        if (!::FindNextFileA(rec.Handle->find, &data)) {
            const DWORD error = ::GetLastError();
            return error != 0 ? static_cast<int>(error) : ERROR_NO_MORE_FILES;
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
        const DWORD error = ::GetLastError();
        return error != 0 ? static_cast<int>(error) : ERROR_FILE_NOT_FOUND;
    }
    auto search = std::make_unique<SearchHandle>();
    search->find = find;
    const auto separator = pattern.find_last_of("\\/:");
    search->folder = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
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

void FindClose(TSearchRec& rec) { rec.Handle.reset(); }

}  // namespace platform
