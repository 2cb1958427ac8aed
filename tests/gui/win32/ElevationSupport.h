#pragma once
// What the Windows elevation tests share: the program and its helper, a disk
// that Wine can read, and a way of starting the helper that records what the
// window asked for.
//
// Wine shows no disk that can be read (its \\.\PhysicalDrive0 stands for no
// device), but opens \\.\PhysicalDriveN as what its prefix's
// dosdevices/physicaldriveN names. scripts/test-windows.sh links one image file
// there for each test program: DISKTEST_<ROLE>_DISK names the device,
// DISKTEST_<ROLE>_DISK_IMAGE the image behind it, which the test writes through
// that path before the helper reads the device.
//
// Wine has no UAC: the system's elevation (ShellExecuteEx, "runas") simply
// starts the program. The recording starter goes through it all the same.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/ElevatedProcess.h"
#include "platform/ReadAccess.h"
#include "platform/win32/Win32.h"
#include "devicetools/DeviceRunner.h"

// After windows.h, which it needs.
#include <shlobj.h>

namespace elevationtest {

inline QString BesideTests(const char* relative) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(relative));
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}
// disktest.exe and disktest-helper.exe, beside the test programs' folder.
inline QString Program() { return BesideTests(DISKTEST_PROGRAM_FROM_TESTS); }
inline QString Helper() { return BesideTests(DISKTEST_HELPER_FROM_TESTS); }

// What the seam of the window's read check answers: the user may not read the device.
inline platform::TReadAccess Refused(const std::string&) { return platform::TReadAccess::AccessDenied; }

struct TWineDisk {
    QString device;  // "\\.\PhysicalDrive7"
    QString image;   // the file Wine reads for it

    static TWineDisk FromEnvironment(const char* role) {
        const QByteArray name = QByteArray("DISKTEST_") + role + "_DISK";
        return {qEnvironmentVariable(name.constData()), qEnvironmentVariable((name + "_IMAGE").constData())};
    }
    bool Present() const { return !device.isEmpty() && QFile::exists(image); }
    // The image made `size` bytes long, its holes read as zeros.
    bool Resize(qint64 size) const {
        QFile file(image);
        return file.open(QIODevice::ReadWrite) && file.resize(0) && file.resize(size);
    }
};

// The program and the arguments of each start, as the window asked for them.
struct TStarts {
    QStringList programs;
    std::vector<QStringList> arguments;
};

// Records each start, then hands it to the system's elevation, as the window does.
inline TElevatedScan::TStarter RecordingStarter(TStarts& starts) {
    return [&starts](const std::string& program, const std::vector<std::string>& arguments, std::intptr_t window) {
        starts.programs << QString::fromStdString(program);
        QStringList given;
        for (const std::string& argument : arguments) given << QString::fromStdString(argument);
        starts.arguments.push_back(given);
        return std::make_unique<platform::TElevatedProcess>(program, arguments, window);
    };
}

// A pipe that the window made for `option`: \\.\pipe\disktest-<option without its dashes>-<pid>-<n>.
inline bool IsWindowPipe(const QString& path, const QString& option) {
    const QRegularExpression pattern(QStringLiteral("^\\\\\\\\\\.\\\\pipe\\\\disktest-%1-%2-\\d+$")
                                         .arg(option.mid(2))
                                         .arg(QCoreApplication::applicationPid()));
    return pattern.match(path).hasMatch();
}

// What is wrong with `starts`, or empty: the window must have started the helper once, with
// `option`, the device and a pipe it made for that option, and nothing else.
inline QString NotOneHelperStart(const TStarts& starts, const QString& option, const QString& device) {
    if (starts.programs != QStringList{Helper()})
        return QStringLiteral("started: ") + starts.programs.join(QStringLiteral(" "));
    if (starts.arguments.size() != 1) return QStringLiteral("starts: %1").arg(starts.arguments.size());
    const QStringList& arguments = starts.arguments.front();
    if (arguments.size() != 3 || arguments.mid(0, 2) != QStringList{option, device} ||
        !IsWindowPipe(arguments[2], option))
        return QStringLiteral("arguments: ") + arguments.join(QStringLiteral(" "));
    return {};
}

// What the program's and the helper's files lack, or empty: both stand beside the tests.
inline QString ProgramOrHelperMissing() {
    for (const QString& path : {Program(), Helper()})
        if (!QFile::exists(path)) return path;
    return {};
}

// Where the elevated helper keeps its journals: the program data folder that the system names, whatever the
// environment says.
inline QString MachineJournals() {
    PWSTR known = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) return {};
    const QString folder = QString::fromWCharArray(known) + QStringLiteral("\\disktest\\journaux");
    ::CoTaskMemFree(known);
    return folder;
}

// Ends the process at once, as a crash or a power cut would: it cleans nothing up.
inline bool Kill(qint64 pid) {
    const platform::win32::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    return process.Valid() && ::TerminateProcess(process.Get(), 9);
}

inline bool ProcessGone(qint64 pid) {
    const platform::win32::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return pid > 0 && (!process.Valid() || ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0);
}

}  // namespace elevationtest

// Skips the calling test, saying why, when no disk was linked for Wine.
#define SKIP_UNLESS_WINE_DISK(disk)                                                                   \
    if (!(disk).Present())                                                                            \
    QSKIP("no readable disk linked: DISKTEST_<ROLE>_DISK and DISKTEST_<ROLE>_DISK_IMAGE are set by " \
          "scripts/test-windows.sh")
