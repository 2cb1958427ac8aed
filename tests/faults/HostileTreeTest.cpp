// The file analysis on trees that could trap a walk: link cycles, FIFOs,
// sockets and device nodes, names no text can show, paths past the system's
// limit, very deep and very wide folders. Real files on real file systems.
#include <QLabel>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "FaultTestSupport.h"
#include "GuiTestSupport.h"
#include "engine/analysis/FileCountWorker.h"
#include "engine/analysis/FolderAnalysisEngine.h"
#include "shell/ProgressBar.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

int FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

void WriteBytes(int folderFd, const std::string& name, std::size_t size) {
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, std::strerror(errno));
    const std::string bytes(size, 'b');
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), ssize_t(size));
    ::close(fd);
}

// Lowers the limit of open files for the test's life, then puts it back.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        rlimit lowered = FSaved;
        lowered.rlim_cur = files;
        FSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool Set() const { return FSet; }

private:
    rlimit FSaved {};
    bool FSet = false;
};

long OpenFiles() { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); }

}  // namespace

class HostileTreeTest : public QObject {
    Q_OBJECT
private slots:
    void specialFilesAreNeitherCountedNorOpened();
    void namesNoTextCanShow();
    void pathsPastTheSystemLimit();
    void folderTwoHundredLevelsDeep();
    void treeDeeperThanTheOpenFileLimit();
    void forestOfFolderLinksIsWalkedOnce();
    void stopEndsTheCountAtOnce();
    void hundredThousandEntriesInOneFolder();
    void treeBarEndsFullWhileTheCountLags();
};

void HostileTreeTest::specialFilesAreNeitherCountedNorOpened() {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/a/file", 100);
    fs::create_directory_symlink(root, root + "/a/back-to-root");  // a cycle
    fs::create_directory_symlink("..", root + "/a/up");              // another one
    QCOMPARE(::mkfifo((root + "/fifo").c_str(), 0644), 0);           // opening it would block
    fs::create_symlink(root + "/fifo", root + "/link-to-fifo");
    // An endless device; making one needs root.
    const bool haveDevice = ::mknod((root + "/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/socket";
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    dir.WriteFile("root/z-last", 7);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(root);
    ::close(sock);

    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(form.TotalRead(), 107);  // each regular file once, nothing more
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QCOMPARE(FinalCount(root), 2);
    QCOMPARE(form.ProgressBarRecurse->Position(), form.ProgressBarRecurse->Max());
    if (!haveDevice) QSKIP("no device node could be made (needs root); the rest was checked");
}

// Names are bytes: not UTF-8, with a newline, quotes, a leading dash. Each
// file is read, and a line about one of them names it on that one line, its
// newline and its byte that is not UTF-8 escaped.
void HostileTreeTest::namesNoTextCanShow() {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    const std::string notUtf8 = "caf\xe9-\xff\xfe";
    const std::string names[] = {notUtf8, "two\nlines", "quote\"s and 'apostrophes'", "-rf", "--help", " blank "};
    long long expected = 0;
    for (const std::string& name : names) {
        dir.WriteFile("root/" + name, 10 + expected);
        expected += 10 + expected;
    }
    dir.WriteFile("root/" + notUtf8 + "-folder/-n\nx", 3);
    expected += 3;
    const std::string dangling = root + "/-gone\n\xff";
    fs::create_symlink(root + "/nowhere", dangling);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(root);

    const std::string shownName = root + "/-gone\\n\\xff";
    const std::string line = "[Erreur] Test du fichier " + shownName + ": Impossible d'ouvrir le fichier \"" +
                             shownName + "\". " + std::strerror(ENOENT);
    QCOMPARE(ErrorLines(form), QStringList{Shown(line)});
    QCOMPARE(form.TotalRead(), expected);
    QCOMPARE(FinalCount(root), 8);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
}

// A folder whose path is past the limit cannot be listed, and a file whose
// path is past it cannot be opened: each has its line.
void HostileTreeTest::pathsPastTheSystemLimit() {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/near", 5);
    const std::string part(200, 'd');
    std::string folder = root;
    int folderFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    // Deepen until one more level passes PATH_MAX; the path is only ever used relative to a handle.
    while (folder.size() + 1 + part.size() < PATH_MAX - 1) {
        QCOMPARE(::mkdirat(folderFd, part.c_str(), 0755), 0);
        const int next = ::openat(folderFd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folderFd);
        folderFd = next;
        folder += "/" + part;
    }
    // `folder` can be listed; a name of 200 bytes in it makes a path past the limit.
    const std::string tooLong = folder + "/" + std::string(200, 'f');
    QVERIFY(tooLong.size() >= PATH_MAX);
    WriteBytes(folderFd, std::string(200, 'f'), 10);
    WriteBytes(folderFd, "x", 10);  // its path fits
    QCOMPARE(::mkdirat(folderFd, part.c_str(), 0755), 0);
    const int beyond = ::openat(folderFd, part.c_str(), O_RDONLY | O_DIRECTORY);
    WriteBytes(beyond, "unreachable", 10);
    ::close(beyond);
    ::close(folderFd);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(root);

    QStringList lines = ErrorLines(form);
    lines.sort();  // in the folder's listing order, which is the file system's
    const std::string beyondPath = folder + "/" + part;
    QCOMPARE(lines, (QStringList{Shown("[Erreur] Test du dossier " + beyondPath + ": " + std::strerror(ENAMETOOLONG)),
                                 Shown("[Erreur] Test du fichier " + tooLong + ": Impossible d'ouvrir le fichier \"" +
                                       tooLong + "\". " + std::strerror(ENAMETOOLONG))}));
    QCOMPARE(form.TotalRead(), 15);
    QCOMPARE(FinalCount(root), 3);  // the folder past the limit is not counted either
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
}

void HostileTreeTest::folderTwoHundredLevelsDeep() {
    testsupport::TempDir dir;
    std::string deep = "root";
    for (int level = 0; level < 200; ++level) deep += "/d";
    dir.WriteFile(deep + "/bottom", FaultBlock + 1);
    dir.WriteFile("root/top", 1);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(dir / "root");

    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(form.TotalRead(), FaultBlock + 2);
    QCOMPARE(FinalCount(dir / "root"), 2);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
}

// More levels than the process may hold open files: the walk holds one open
// folder at a time, so the bottom is reached as on a shallow tree.
void HostileTreeTest::treeDeeperThanTheOpenFileLimit() {
    testsupport::TempDir dir;
    std::string deep = "root";
    for (int level = 0; level < 300; ++level) deep += "/d";
    dir.WriteFile(deep + "/bottom", 10);
    dir.WriteFile("root/top", 1);
    MainWindowFixture window;
    TTestForm& form = window.Form;
    {
        // Room for what is open now, the read-ahead's files and a few folders; not for 300.
        const OpenFileLimit limit(static_cast<rlim_t>(OpenFiles() + 40));
        QVERIFY(limit.Set());

        form.AnalyseFolder(dir / "root");

        QCOMPARE(FinalCount(dir / "root"), 2);
    }
    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(form.TotalRead(), 11);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
}

// Two links to the next folder at each of 12 levels: 4,096 paths lead to the
// one file. Each folder is walked once, so the file is read and counted once.
void HostileTreeTest::forestOfFolderLinksIsWalkedOnce() {
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    constexpr int Levels = 12;
    for (int level = 0; level < Levels; ++level) {
        const std::string folder = dir.MakeDir("root/s" + std::to_string(level));
        const std::string next = "../s" + std::to_string(level + 1);
        fs::create_directory_symlink(next, folder + "/a");
        fs::create_directory_symlink(next, folder + "/b");
    }
    dir.WriteFile("root/s" + std::to_string(Levels) + "/the-file", FaultBlock + 1);
    MainWindowFixture window;
    TTestForm& form = window.Form;
    const auto start = std::chrono::steady_clock::now();

    form.AnalyseFolder(root);

    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(form.TotalRead(), FaultBlock + 1);
    QCOMPARE(FinalCount(root), 1);
    QCOMPARE(form.ProgressBarRecurse->Max(), 1);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(10));
}

// The worker counts slowly (40 ms an entry, 4 s for the tree); the analysis is
// stopped at its first file. The stop ends the count too: Run returns at once,
// and a count cut short is never given as the final one.
void HostileTreeTest::stopEndsTheCountAtOnce() {
    // The whole count would take 10 s: the stop must not wait for it (a loaded
    // machine or a sanitizer may slow the rest, hence the margin).
    std::string tree = "slow-stat Nombre%20de%20Fichier 100\n";
    for (int i = 0; i < 100; ++i) tree += "file f" + std::to_string(i) + " 10\n";
    MOUNT_FAULTFS_OR_SKIP(drive, tree);
    struct TStopAtFirstFile : engine::TEventHandler {
        bool stop = false;
        bool counted = false;
        bool StopRequested() const override { return stop; }
        void FileDone(const engine::TFileDone&) override { stop = true; }
        void FilesCounted(std::int32_t) override { counted = true; }
    } observer;
    const auto start = std::chrono::steady_clock::now();

    const engine::TOutcome outcome = engine::TFolderAnalysis(observer).Run(drive.Path());

    const auto took = std::chrono::steady_clock::now() - start;
    QCOMPARE(outcome, engine::TOutcome::Stopped);
    QVERIFY2(took < std::chrono::seconds(3),
             qPrintable(QString::number(std::chrono::duration<double>(took).count()) + " s after the stop"));
    QVERIFY(!observer.counted);
}

void HostileTreeTest::hundredThousandEntriesInOneFolder() {
    testsupport::TmpfsMount drive(64 * 1024 * 1024, "nr_inodes=200k");
    if (!drive.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(drive.Why())));
    const int folderFd = ::open(drive.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 100000; ++i) {
        const int fd = ::openat(folderFd, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        if (i % 10000 == 0) QCOMPARE(::write(fd, "0123456789", 10), ssize_t(10));
        ::close(fd);
    }
    ::close(folderFd);
    MainWindowFixture window;
    TTestForm& form = window.Form;

    form.AnalyseFolder(drive.Path());

    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(form.TotalRead(), 100);
    QCOMPARE(FinalCount(drive.Path()), 100000);
    QVERIFY(form.ProgressBarRecurse->Position() <= form.ProgressBarRecurse->Max());
    QVERIFY(form.ProgressBarRecurse->Max() <= 100000);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
}

// The worker counts slowly: each entry it looks at takes it 40 ms (and only
// it), while the walk reads the small files at once, so the files are tried
// before they are counted. The tree bar still ends full: position = maximum =
// files tried.
void HostileTreeTest::treeBarEndsFullWhileTheCountLags() {
    std::string tree = "slow-stat Nombre%20de%20Fichier 40\ndir sous\n";
    for (int i = 0; i < 6; ++i) tree += "file f" + std::to_string(i) + " 10\nfile sous/g" + std::to_string(i) + " 10\n";
    MOUNT_FAULTFS_OR_SKIP(drive, tree);

    // The lag, as the engine reports it: the last file is done before the count.
    struct TCounts : engine::TEventHandler {
        std::int32_t triedAtLastFile = 0, countedAtLastFile = 0, finalCount = -1;
        void FileDone(const engine::TFileDone& file) override {
            triedAtLastFile = file.filesTried;
            countedAtLastFile = file.filesCounted;
        }
        void FilesCounted(std::int32_t count) override { finalCount = count; }
    } counts;
    engine::TFolderAnalysis(counts).Run(drive.Path());
    QCOMPARE(counts.triedAtLastFile, 12);
    QVERIFY2(counts.countedAtLastFile < 12, "the count did not lag");
    QCOMPARE(counts.finalCount, 12);

    MainWindowFixture window;
    TTestForm& form = window.Form;
    form.AnalyseFolder(drive.Path());
    QCOMPARE(ErrorLines(form), QStringList());
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QCOMPARE(form.ProgressBarRecurse->Max(), 12);
    QCOMPARE(form.ProgressBarRecurse->Position(), 12);
}

QTEST_MAIN(HostileTreeTest)
#include "HostileTreeTest.moc"
