#include "platform/win32/FolderIdentity.h"

#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform::win32 {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<FolderId> FolderIdOf(const std::string& path) {
    // No access asked for, so that even a folder whose content is closed to
    // the caller tells who it is; backup semantics is what opens a folder.
    UniqueHandle folder(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.Valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(folder.Get(), &info)) return std::nullopt;
    return FolderId {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::vector<FolderId> FolderAndAncestorIds(const std::string& folder) {
    std::vector<FolderId> ids;
    std::string path = ExpandFileName(folder.empty() ? "." : folder);
    while (!path.empty()) {
        if (auto id = FolderIdOf(path)) ids.push_back(*id);
        // Climb one level; a root ("C:\", "\\server\share\" and above) ends it.
        while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
        const auto separator = path.find_last_of("\\/");
        if (separator == std::string::npos || separator + 1 >= path.size()) break;
        path.resize(separator + 1);
    }
    return ids;
}

}  // namespace platform::win32
