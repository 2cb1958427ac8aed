#include "capacityprobe/InterruptedProbes.h"

#include <QDir>

#include "engine/ProbeJournal.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

std::vector<TJournalFolder> JournalFolders() {
    std::vector<TJournalFolder> folders{{QString::fromStdString(engine::StandardJournalFolder()), false}};
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("DISKTEST_JOURNAL_DIR") && ::geteuid() != 0)
        folders.push_back({QStringLiteral("/var/lib/disktest/journaux"), true});
#endif
    return folders;
}

std::vector<TInterruptedProbe> FindInterruptedProbes(const std::vector<TJournalFolder>& folders) {
    std::vector<TInterruptedProbe> found;
    for (const TJournalFolder& folder : folders) {
        const QDir directory(folder.path);
        const QStringList names = directory.entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            const std::optional<std::string> device = engine::DevicePathOfJournal(name.toStdString());
            found.push_back({QDir::toNativeSeparators(directory.filePath(name)),
                             device ? QString::fromStdString(*device) : QString(), folder.administrator});
        }
    }
    return found;
}
