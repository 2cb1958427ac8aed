#pragma once
// What the system tells of the volume that holds a path: its root, label,
// file system, size, free space and whether it is read-only.
#include <QStorageInfo>
#include <string>

#include "shell/RunLog.h"

// The volume that holds `path`; an empty root when no volume holds it.
TVolumeFacts VolumeFactsOf(const std::string& path);

// The name the drive list and the report give a volume: its label, or for a
// volume without one the name of its mount folder, or "Disque local" for the
// root of the file system or a drive letter.
QString VolumeName(const QStorageInfo& volume);
