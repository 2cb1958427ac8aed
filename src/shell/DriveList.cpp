/*
 * Builds the list of drives offered for testing: mounted volumes are filtered, given a caption and
 * sorted by root, behind a computer item with an empty path. IsDrivePath later tells the two kinds
 * apart, as an empty path is no drive.
 */
#include "shell/DriveList.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>

#include "platform/HostPlatform.h"
#include "platform/PlatformTexts.h"
#include "shell/ProgramTexts.h"
#include "shell/VolumeFacts.h"
#include "utils/FileTools.h"

// The match is exact and case-sensitive. An unknown type passes as real, such as "ext4" or
// "tmpfs"; an empty one is refused.
bool IsRealFileSystemType(std::string_view type) {
    static constexpr std::array<std::string_view, 22> PseudoTypes = {
        "proc",      "sysfs",    "devtmpfs",   "devpts",     "cgroup",     "cgroup2",
        "debugfs",   "tracefs",  "securityfs", "bpf",        "pstore",     "configfs",
        "mqueue",    "hugetlbfs", "fusectl",   "binfmt_misc", "autofs",    "rpc_pipefs",
        "nsfs",      "efivarfs", "selinuxfs",  "rootfs"};
    return !type.empty() && std::find(PseudoTypes.begin(), PseudoTypes.end(), type) == PseudoTypes.end();
}

bool IsDrivePath(std::string_view path) {
    // "E:\photos" passes but "E:" and "E:/photos" do not, so paths must come with native
    // separators, as ListDriveItems makes them.
    if constexpr (platform::HostUsesDriveLetters) return path.find(":\\") != std::string_view::npos;
    return !path.empty() && path.front() == '/';
}

QString DriveCaption(const QString& name, const QString& root, bool readOnly, std::int64_t bytesFree,
                     std::int64_t bytesTotal) {
    const std::string shownName =
        readOnly ? platform::FormatText(texts::ReadOnlyVolume, {name.toStdString()}) : name.toStdString();
    return Text(platform::FormatText(texts::DriveCaption, {shownName, root.toStdString(), FormatByteSize(bytesFree),
                                                           FormatByteSize(bytesTotal)}));
}

std::vector<TDriveItem> ListDriveItems() {
    QFileIconProvider icons;
    std::vector<TDriveItem> items;
    items.push_back({Text(texts::ComputerItem), QString(), icons.icon(QAbstractFileIconProvider::Computer)});

    // Kept apart from items until sorted, so the computer item stays first; RefreshDrives and
    // SelectDrive in the dialog count on it at index 0.
    std::vector<TDriveItem> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QByteArray type = volume.fileSystemType();
        const QString root = QDir::toNativeSeparators(volume.rootPath());  // "C:\" on Windows
        if (!volume.isValid() || !volume.isReady()) continue;
        if (!IsRealFileSystemType(std::string_view(type.constData(), static_cast<std::size_t>(type.size()))))
            continue;
        if (!QFileInfo(root).isDir()) continue;  // a single file mounted in place
        // Several mounts can share one root; the first that passes the tests above is kept, so
        // each path finds a single item.
        const bool seen = std::any_of(drives.begin(), drives.end(), [&](const TDriveItem& d) { return d.Path == root; });
        if (seen) continue;
        drives.push_back({DriveCaption(VolumeName(volume), root, volume.isReadOnly(), volume.bytesAvailable(),
                                       volume.bytesTotal()),
                          root, icons.icon(QAbstractFileIconProvider::Drive)});
    }
    // Plain comparison of character codes, whatever the language: "/media/Z" comes before
    // "/media/a".
    std::sort(drives.begin(), drives.end(), [](const TDriveItem& a, const TDriveItem& b) { return a.Path < b.Path; });
    items.insert(items.end(), drives.begin(), drives.end());
    return items;
}
