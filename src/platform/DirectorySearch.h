#pragma once
// Directory search with an attribute mask: FindFirst, FindNext, FindClose.
//
// The search applies the walk rules that every walk of the program shares:
// - folders, and links to folders, carry faDirectory and are descended into;
//   a link to a folder that is already on the searched path (a link cycle) is
//   not returned, so a cycle is walked once;
// - regular files, links to them and dangling links are files;
// - device nodes, FIFOs and sockets are not returned at all (never opened);
// - a folder on a kernel pseudo file system (proc, sysfs, ...) cannot be listed.
// "." and ".." are returned as the system returns them.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

struct SearchHandle;  // the backend's open search

struct TSearchRec {
    std::string Name;
    int Attr = 0;

    TSearchRec();
    ~TSearchRec();  // closes a search left open
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;

    std::unique_ptr<SearchHandle> Handle;
    int ExcludeAttr = 0;
};

// Starts a search on `pattern` (a folder, a separator, then "*.*" or "*" for
// every name, or a shell-style mask). Returns 0 and fills `rec` with the first
// entry, or a non-zero value when the search cannot start or finds nothing.
int FindFirst(const std::string& pattern, int attr, TSearchRec& rec);
// Returns 0 and the next entry in `rec`, or non-zero when there is none.
int FindNext(TSearchRec& rec);
// Ends the search; closing a search that is not open does nothing.
void FindClose(TSearchRec& rec);

}  // namespace platform
