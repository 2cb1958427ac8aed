#pragma once
// What the fault scenarios share: the faulty drive mounted or the test skipped
// with the reason, the error list as text, and the check that a drive was left
// as it was.
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "faultfs/FaultFsMount.h"
#include "shell/TestForm.h"

#define MOUNT_FAULTFS_OR_SKIP(mount, description)                                                       \
    testsupport::FaultFsMount mount(description);                                                       \
    if (!mount.Mounted()) QSKIP(qPrintable("faulty file system not mounted: " + QString::fromStdString(mount.Why())))

inline QStringList ErrorLines(const TTestForm& form) {
    QStringList lines;
    for (int row = 0; row < form.ListBoxErreur->count(); ++row) lines << form.ListBoxErreur->item(row)->text();
    return lines;
}

// The paths that the requests to change the drive named ("write /TMP1A2B.tmp 0 4096" names /TMP1A2B.tmp).
inline std::set<std::string> PathsChanged(const std::vector<std::string>& changes) {
    std::set<std::string> paths;
    for (const std::string& line : changes) {
        const auto start = line.find(' ') + 1;
        paths.insert(line.substr(start, line.find(' ', start) - start));
    }
    return paths;
}

inline QString Joined(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list << QString::fromStdString(line);
    return list.join(QLatin1Char('\n'));
}

inline constexpr qint64 FaultBlock = 524288;
