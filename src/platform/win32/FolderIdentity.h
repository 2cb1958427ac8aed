#pragma once
// Which folder a path leads to, whatever links it goes through: the identity
// of a folder is its volume and its file index. The directory search uses it
// to tell a junction or symbolic link that leads back up the searched path.
#include <optional>
#include <string>
#include <vector>

namespace platform::win32 {

struct FolderId {
    unsigned long volume = 0;
    unsigned long indexHigh = 0;
    unsigned long indexLow = 0;
    bool operator==(const FolderId&) const = default;
};

// The identity of the folder that `path` leads to; empty when it cannot be opened.
std::optional<FolderId> FolderIdOf(const std::string& path);

// The identities of `folder` and of every folder above it, up to its root.
std::vector<FolderId> FolderAndAncestorIds(const std::string& folder);

}  // namespace platform::win32
