#pragma once
// Directory search with an attribute mask: FindFirst, FindNext, FindClose.
//
// The search applies the walk rules that every walk of the program shares:
// - folders, and links to folders, carry faDirectory and are descended into;
//   a link to a folder that is already on the searched path (a link cycle) is
//   not returned, so a cycle is walked once;
// - regular files, links to them and dangling links are files;
// - device nodes, FIFOs and sockets are not returned at all (never opened);
// - a folder on a kernel pseudo file system (proc, sysfs, ...) holds nothing:
//   its search ends at once, without an error.
// "." and ".." are returned as the system returns them.
//
// A search tells the end of a folder (NoMoreFiles) from a folder that cannot be
// opened or listed to its end (the system's error code). It also tells which
// folder it lists (its identity) and on which volume each entry lies, so that a
// walk can list each folder once and stay on one drive (engine/analysis/FolderWalk.h).
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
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

// Returned by FindFirst and FindNext once no entry is left: the folder was
// listed to its end, or nothing in it matches. Any other non-zero result is the
// system's error code (SystemErrorText tells its reason); -1 is neither an
// errno value nor a Windows error code.
inline constexpr int NoMoreFiles = -1;

// Which folder a path leads to, whatever links it goes through: POSIX
// st_dev and st_ino; Windows the volume serial number and the file index.
struct TFolderId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const TFolderId&) const = default;
};

struct TSearchRec {
    std::string Name;
    int Attr = 0;

    TSearchRec();
    ~TSearchRec();  // closes a search left open
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;

    // The folder the search lists, known once FindFirst succeeded (empty
    // where the system cannot tell).
    std::optional<TFolderId> Folder;
    // The volume that the entry lies on: for a link, its target's; for a
    // dangling link or any other entry, the listed folder's.
    std::uint64_t Volume = 0;

    std::unique_ptr<SearchHandle> Handle;
    int ExcludeAttr = 0;
};

// Starts a search on `pattern` (a folder, a separator, then "*.*" or "*" for
// every name, or a shell-style mask). Returns 0 and fills `rec` with the first
// entry; NoMoreFiles when nothing matches; else the error that kept the folder
// from being opened (missing, closed to the caller, path too long, ...).
int FindFirst(const std::string& pattern, int attr, TSearchRec& rec);
// Returns 0 and the next entry in `rec`; NoMoreFiles at the end of the folder;
// else the error met while listing it (a damaged folder on disk, ...).
int FindNext(TSearchRec& rec);
// Ends the search; closing a search that is not open does nothing.
void FindClose(TSearchRec& rec);

}  // namespace platform
