#pragma once
// One walk of a tree with the rules that the analysis and the file-count worker
// share, so that both meet the same files:
// - each folder is walked once per walk, however many links lead to it (its
//   identity: volume and index), so a forest of links costs no more than its
//   folders;
// - a folder that cannot be opened or listed to its end is reported, once the
//   entries listed before the failure have been walked;
// - with `stayOnDrive` (the disk test), nothing of another volume is walked:
//   neither a file system mounted below the root nor what a link to another
//   file system leads to;
// - a folder's listing is read whole, then closed, before its subfolders are
//   walked: the walk holds one open folder at a time, however deep the tree.
// The search itself (platform/DirectorySearch.h) says what is a file and what
// is a folder. Qt-free.
#include <string>

namespace engine {

class TFolderWalk {
public:
    class TVisitor {
    public:
        virtual ~TVisitor() = default;
        // Asked between entries: true ends the walk there.
        virtual bool StopNow() = 0;
        // A file of `folder` (as the walk names it), at `path`.
        virtual void File(const std::string& folder, const std::string& path) = 0;
        // `folder` could not be opened, or its listing ended on `error` (the
        // search's error code, for platform::SystemErrorText).
        virtual void FolderFailed(const std::string& folder, int error) = 0;
    };

    TFolderWalk(TVisitor& visitor, bool stayOnDrive) : FVisitor(visitor), FStayOnDrive(stayOnDrive) {}

    // Walks `root`; true when the walk went to its end, false when StopNow ended it.
    bool Walk(const std::string& root);

private:
    TVisitor& FVisitor;
    const bool FStayOnDrive;
};

}  // namespace engine
