/*
 * Finds the journals left by interrupted probes, without opening them. JournalFolders gives the
 * places to look, each with a flag saying whether a restore needs administrator rights, and
 * FindInterruptedProbes copies that flag to every journal of the folder and reads the device from
 * the file name.
 */
#include "capacityprobe/InterruptedProbes.h"

#include <QDir>

#include "engine/probe/ProbeJournal.h"

#ifdef Q_OS_WIN
#include "platform/Exception.h"
#include "platform/MachineFolders.h"
#else
#include <unistd.h>
#endif

std::vector<TJournalFolder> JournalFolders() {
    std::vector<TJournalFolder> folders{{QString::fromStdString(engine::StandardJournalFolder()), false}};
#ifdef Q_OS_WIN
    // The elevated helper's, which the users may list: the helper, elevated again, restores what it left there.
    if (qEnvironmentVariableIsEmpty("DISKTEST_JOURNAL_DIR")) {
        try {
            folders.push_back({QString::fromStdString(platform::MachineJournalFolder()), true});
        } catch (const platform::Exception&) {
            // No machine folder named: the helper keeps no journal either.
        }
    }
#else
    // Root gets no second entry, as its own journals need no elevated child. An empty
    // DISKTEST_JOURNAL_DIR counts as unset.
    if (qEnvironmentVariableIsEmpty("DISKTEST_JOURNAL_DIR") && ::geteuid() != 0)
        folders.push_back({QStringLiteral("/var/lib/disktest/journaux"), true});
#endif
    return folders;
}

std::vector<TInterruptedProbe> FindInterruptedProbes(const std::vector<TJournalFolder>& folders) {
    std::vector<TInterruptedProbe> found;
    for (const TJournalFolder& folder : folders) {
        const QDir directory(folder.path);
        // A folder that does not exist gives no names, so it needs no check. Names are sorted
        // within a folder; the folders keep their order.
        const QStringList names = directory.entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            const std::optional<std::string> device = engine::DevicePathOfJournal(name.toStdString());
            found.push_back({QDir::toNativeSeparators(directory.filePath(name)),
                             device ? QString::fromStdString(*device) : QString(), folder.administrator});
        }
    }
    return found;
}
