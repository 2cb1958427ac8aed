#pragma once
// The items of the disk dialog's list: the computer, then the mounted volumes
// that hold real files.
#include <QIcon>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

struct TDriveItem {
    QString Caption;
    QString Path;  // empty for the computer item, which is no drive
    QIcon Icon;
};

// True for a file system that holds real files; false for the kernel's pseudo
// file systems (proc, sysfs, cgroup, ...), whose folders cannot be tested.
bool IsRealFileSystemType(std::string_view type);

// True when `path` names a drive or a folder on one: on Windows a path that
// holds ":\", elsewhere an absolute path.
bool IsDrivePath(std::string_view path);

// A volume as the list shows it: "KINGSTON (/media/ana/KINGSTON) — 3.20 Go libres
// sur 14.90 Go", its name followed by "(lecture seule)" when it is read-only.
QString DriveCaption(const QString& name, const QString& root, bool readOnly, std::int64_t bytesFree,
                     std::int64_t bytesTotal);

// The computer item followed by the mounted volumes, in the order of their roots.
std::vector<TDriveItem> ListDriveItems();
