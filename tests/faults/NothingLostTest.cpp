// Nothing is lost: a tree analysed is the same afterwards, byte for byte, with
// the same modification, change and access times; the drive of a free-space
// test holds exactly what it held before. The access times are set older than
// the modification times, so that any read the system counts would move them.
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

// What can be seen of one entry: its kind, mode, size, times and content.
// Looking must not count as a read: contents are read without touching the access time.
std::string Describe(const std::string& path, bool withFolderTimes) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    std::ostringstream text;
    text << std::oct << info.st_mode << std::dec << " size " << info.st_size;
    // The system moves a link's access time whenever a path goes through it, and
    // no flag asks it not to: only a link's own access time may change.
    if (!S_ISLNK(info.st_mode)) text << " atime " << info.st_atim.tv_sec << "." << info.st_atim.tv_nsec;
    if (!S_ISDIR(info.st_mode) || withFolderTimes)
        text << " mtime " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec << " ctime " << info.st_ctim.tv_sec
             << "." << info.st_ctim.tv_nsec;
    if (S_ISREG(info.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
        std::string content;
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, std::size_t(n));
        if (fd >= 0) ::close(fd);
        text << " content " << std::hash<std::string>{}(content);
    }
    return text.str();
}

void Walk(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& entries) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOATIME);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries[relative + name] = Describe(folder + "/" + name, true);
        if (entry->d_type == DT_DIR) Walk(folder + "/" + name, relative + name + "/", entries);
    }
    ::closedir(listing);
}

// Every entry under `root`, the root included. A folder whose files a test
// creates and removes changes its modification time: `rootTimes` false leaves
// the root's out.
std::map<std::string, std::string> Snapshot(const std::string& root, bool rootTimes = true) {
    std::map<std::string, std::string> entries;
    entries["."] = Describe(root, rootTimes);
    Walk(root, "", entries);
    return entries;
}

// Files of assorted sizes and random bytes in a few folders, with old access times.
void MakeTree(const std::string& root) {
    std::mt19937 random(12345);
    const long long sizes[] = {0, 1, 4095, FaultBlock - 1, FaultBlock, FaultBlock + 1, 3 * FaultBlock + 17};
    int index = 0;
    for (const char* folder : {"", "sub/", "sub/deeper/"}) {
        fs::create_directories(root + "/" + folder);
        for (long long size : sizes) {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            for (char& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(root + "/" + folder + "f" + std::to_string(index++), std::ios::binary) << bytes;
        }
    }
    fs::create_symlink("sub", root + "/link-to-sub");
    const timespec times[2] = {{1000000000, 0}, {1500000000, 0}};  // access, modification
    for (const auto& entry : fs::recursive_directory_iterator(root))
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, root.c_str(), times, 0);
}

// The entries that differ, one a line: "name: before -> after".
QString Differences(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    QStringList lines;
    std::map<std::string, std::string> all = before;
    all.insert(after.begin(), after.end());
    for (const auto& [name, ignored] : all) {
        const auto was = before.find(name);
        const auto is = after.find(name);
        const std::string old = was == before.end() ? "absent" : was->second;
        const std::string now = is == after.end() ? "absent" : is->second;
        if (old != now) lines << QString::fromStdString(name + ": " + old + " -> " + now);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class NothingLostTest : public QObject {
    Q_OBJECT
private slots:
    void analysedTreeIsUnchanged();
    void freeSpaceTestLeavesTheDriveAsItWas();
};

void NothingLostTest::analysedTreeIsUnchanged() {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    MakeTree(root);
    const auto before = Snapshot(root);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(root);

    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QVERIFY(form.TotalRead() > 0);
    const QString changed = Differences(before, Snapshot(root));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
}

void NothingLostTest::freeSpaceTestLeavesTheDriveAsItWas() {
    testsupport::TmpfsMount drive(32 * FaultBlock);
    if (!drive.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(drive.Why())));
    MakeTree(drive.Path());
    const auto before = Snapshot(drive.Path(), false);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.TestFreeSpace(drive.Path());

    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Réussi"));
    QVERIFY(form.LastTempFileSize() > 0);
    const QString changed = Differences(before, Snapshot(drive.Path(), false));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
}

QTEST_MAIN(NothingLostTest)
#include "NothingLostTest.moc"
