#include "engine/analysis/FolderWalk.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/DirectorySearch.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

struct TListedEntry {
    std::string name;
    bool folder = false;
    std::uint64_t volume = 0;
};

// A folder listed and closed, and how far the walk has gone through it.
struct TListedFolder {
    std::string folder;
    std::string prefix;  // the folder with its trailing separator
    std::vector<TListedEntry> entries;
    std::size_t next = 0;
    int error = 0;  // the listing ended on this error after `entries`
};

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

class TWalkState {
public:
    TWalkState(TFolderWalk::TVisitor& visitor, bool stayOnDrive) : FVisitor(visitor), FStayOnDrive(stayOnDrive) {}

    bool Walk(const std::string& root) {
        if (!List(root)) return false;
        while (!FFolders.empty()) {
            TListedFolder& top = FFolders.back();
            if (top.next == top.entries.size()) {
                const TListedFolder done = std::move(top);
                FFolders.pop_back();
                if (done.error != 0) FVisitor.FolderFailed(done.folder, done.error);
                continue;
            }
            if (FVisitor.StopNow()) return false;
            const TListedEntry& entry = top.entries[top.next++];
            if (OffTheDrive(entry.volume)) continue;
            const std::string path = top.prefix + entry.name;
            if (entry.folder) {
                if (!List(path)) return false;  // `top` may have moved
            } else {
                FVisitor.File(top.folder, path);
            }
        }
        return true;
    }

private:
    bool OffTheDrive(std::uint64_t volume) const { return FStayOnDrive && FRootVolume && volume != *FRootVolume; }

    // Lists `folder` whole, unless it was walked already or lies off the drive;
    // false when a stop came during the listing.
    bool List(const std::string& folder) {
        TListedFolder listed {folder, IncludeTrailingSeparator(folder), {}, 0, 0};
        platform::TSearchRec rec;
        int result = platform::FindFirst(listed.prefix + "*.*", platform::faAnyFile, rec);
        if (result == platform::NoMoreFiles) return true;  // nothing there to walk
        if (result != 0) {
            FVisitor.FolderFailed(folder, result);
            return true;
        }
        if (rec.Folder) {
            if (!FRootVolume) FRootVolume = rec.Folder->volume;
            // A file system mounted below the drive's root; a folder reached again.
            if (OffTheDrive(rec.Folder->volume) || !FWalked.insert(*rec.Folder).second) return true;
        }
        do {
            if (FVisitor.StopNow()) return false;
            if (IsDotName(rec.Name)) continue;
            listed.entries.push_back({rec.Name, (rec.Attr & platform::faDirectory) != 0, rec.Volume});
        } while ((result = platform::FindNext(rec)) == 0);
        listed.error = result == platform::NoMoreFiles ? 0 : result;
        FFolders.push_back(std::move(listed));
        return true;
    }

    TFolderWalk::TVisitor& FVisitor;
    const bool FStayOnDrive;
    std::optional<std::uint64_t> FRootVolume;
    std::set<platform::TFolderId> FWalked;
    std::vector<TListedFolder> FFolders;  // listed, from the root down to the one walked
};

}  // namespace

bool TFolderWalk::Walk(const std::string& root) {
    // No folder (nothing selected) is not the current folder: nothing to walk.
    if (root.empty()) return true;
    return TWalkState(FVisitor, FStayOnDrive).Walk(root);
}

}  // namespace engine
