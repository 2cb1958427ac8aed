/*
 * Reads what Qt knows of the volume holding a path into plain strings and a size, and picks the
 * name to show for a volume.
 */
#include "shell/VolumeFacts.h"

#include <QDir>

#include "shell/ProgramTexts.h"

TVolumeFacts VolumeFactsOf(const std::string& path) {
    const QStorageInfo volume(Text(path));
    if (path.empty() || !volume.isValid()) return {};
    return {QDir::toNativeSeparators(volume.rootPath()).toStdString(), volume.name().toStdString(),
            volume.fileSystemType().toStdString(), volume.bytesTotal()};
}

QString VolumeName(const QStorageInfo& volume) {
    if (!volume.name().isEmpty()) return volume.name();
    // A volume without a label mounted at "/media/usb" gives "usb".
    const QString folder = QDir(volume.rootPath()).dirName();
    // The root of the file system, or "C:/": no folder name to go by.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char(':')) || QDir(volume.rootPath()).isRoot())
        return Text(texts::LocalDisk);
    return folder;
}
