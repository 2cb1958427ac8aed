#pragma once
// Folder searches through the platform layer as the program makes them, with
// paths joined by the host's separator, so that one helper serves every host.
#include <map>
#include <string>
#include <vector>

#include "platform/DirectorySearch.h"
#include "platform/HostPlatform.h"

namespace testsupport {

// The search pattern for every entry of `folder`.
inline std::string EveryEntryIn(const std::string& folder) {
    return folder + platform::HostPathSeparator + "*.*";
}

// What one search of a folder returns: name -> attributes.
inline std::map<std::string, int> List(const std::string& folder, int attr = platform::faAnyFile) {
    std::map<std::string, int> entries;
    platform::TSearchRec rec;
    if (platform::FindFirst(EveryEntryIn(folder), attr, rec) == 0) {
        do entries[rec.Name] = rec.Attr;
        while (platform::FindNext(rec) == 0);
    }
    platform::FindClose(rec);
    return entries;
}

// Walks a tree as the program's walks do: depth first, folders by their attribute.
inline void Walk(const std::string& folder, std::vector<std::string>& files) {
    platform::TSearchRec rec;
    if (platform::FindFirst(EveryEntryIn(folder), platform::faAnyFile, rec) == 0) {
        do {
            const std::string path = folder + platform::HostPathSeparator + rec.Name;
            if ((rec.Attr & platform::faDirectory) == 0) files.push_back(path);
            else if (rec.Name != "." && rec.Name != "..") Walk(path, files);
        } while (platform::FindNext(rec) == 0);
    }
    platform::FindClose(rec);
}

}  // namespace testsupport
