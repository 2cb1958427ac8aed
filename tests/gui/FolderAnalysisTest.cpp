// The file analysis on real trees, with the real window and the real worker thread.
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "GuiTestSupport.h"
#include "platform/HostPlatform.h"
#include "engine/analysis/FileCountWorker.h"
#include "shell/ProgressBar.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"
#include "utils/FileTools.h"

namespace fs = std::filesystem;

namespace {

QStringList ErrorLines(const TTestForm& form) {
    QStringList lines;
    for (int row = 0; row < form.ListBoxErreur->count(); ++row) lines << form.ListBoxErreur->item(row)->text();
    return lines;
}

QString OpenErrorLine(const std::string& path, const char* reason) {
    return QString::fromStdString("[Erreur] Test du fichier " + path + ": Impossible d'ouvrir le fichier \"" + path +
                                  "\". " + reason);
}

int FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

// Calls `check` at every pass of the event loop while a test runs.
class DuringTheRun {
public:
    explicit DuringTheRun(std::function<void()> check) {
        // Every event of the test gets its pass, as when the test ran on the window's thread.
        if (TestForm != nullptr) TestForm->SetEngineLockstep(true);
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, check);
        FTimer.start();
    }

private:
    QTimer FTimer;
};

}  // namespace

class FolderAnalysisTest : public QObject {
    Q_OBJECT
private slots:
    void readsEachFileInBlocks_data();
    void readsEachFileInBlocks();
    void fileOverTwoGigabytesClampsTheFileBar();
    void failedFilesAreReportedAndTheWalkGoesOn();
    void hostileNameShowsEscapedOnOneLine();
    void unreadableFileForAnOrdinaryUser();
    void treeBarFollowsTheCountAndNeverPassesIt();
    void foldersWithNothingToReadAndAMissingOne();
    void folderLineIsShortenedToTheLabel();
    void cancelledDialogOnlyResets();
    void folderDialogStartsAtTheRootAndKeepsItsSelection();
    void folderTreeOffersOnlyItsNamesToScreenReaders();
    void diskTestRunsBothTestsInOrder();
    void diskTestStaysOnItsDrive();
    void closingTheWindowStopsTheWalk();
};

void FolderAnalysisTest::readsEachFileInBlocks_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("blocks");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << qint64(1);
    QTest::newRow("one block") << Block << qint64(1);
    QTest::newRow("one block and a byte") << Block + 1 << qint64(2);
    QTest::newRow("three blocks") << 3 * Block << qint64(3);
}

void FolderAnalysisTest::readsEachFileInBlocks() {
    QFETCH(qint64, size);
    QFETCH(qint64, blocks);
    testsupport::TempDir dir;
    dir.WriteFile("file", size);
    MainWindowFixture window;
    auto& form = window.Form;
    // The clock stands still, so the meter only adds: its count tells the blocks.
    form.AnalyseFolder(dir.Path());
    QCOMPARE(form.RateBytes(), blocks * Block);
    QCOMPARE(form.TotalRead(), size);
    QCOMPARE(form.ProgressBarFile->Max(), static_cast<std::int32_t>(size));
    QCOMPARE(form.ProgressBarFile->Position(), static_cast<std::int32_t>(size));
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
    QVERIFY(ErrorLines(form).isEmpty());
    // The tree bar's maximum is the worker's count after the file: 0 or 1 as the count goes.
    QVERIFY(form.ProgressBarRecurse->Max() <= 1);
    QCOMPARE(form.ProgressBarRecurse->Position(), form.ProgressBarRecurse->Max());
    // At the end the total holds the last file too, as the report does.
    const QString afterOne = size == 0 ? QString()
                                       : QString::fromStdString("Nombre d'octet lu : " + FormatByteSize(size) +
                                                                ", Fichier courrant : " + FormatByteSize(size));
    QCOMPARE(form.LabelStatusSize->text(), afterOne);

    // Again without a reset: the bytes of the files read before show first.
    form.AnalyseFolder(dir.Path());
    QCOMPARE(form.RateBytes(), 2 * blocks * Block);
    QCOMPARE(form.TotalRead(), 2 * size);
    if (size > 0)
        QCOMPARE(form.LabelStatusSize->text(), QString::fromStdString("Nombre d'octet lu : " + FormatByteSize(2 * size) +
                                                                      ", Fichier courrant : " + FormatByteSize(size)));
    // One more file read, but the bar stays within the count of this walk's worker.
    QVERIFY(form.ProgressBarRecurse->Max() <= 1);
    QCOMPARE(form.ProgressBarRecurse->Position(), form.ProgressBarRecurse->Max());
}

void FolderAnalysisTest::fileOverTwoGigabytesClampsTheFileBar() {
#ifdef _WIN32
    QSKIP("the walk takes files in the file system's order, and this test needs the big file to come last");
#endif
    testsupport::TempDir dir;
    const std::int64_t size = 2 * 1024LL * 1024 * 1024 + 3 * Block;  // sparse: reads as zeros
    dir.WriteFile("small", 10);
    fs::resize_file(dir.WriteFile("big", 0), static_cast<std::uintmax_t>(size));
    MainWindowFixture window;
    auto& form = window.Form;
    std::int32_t lastPosition = -1;
    bool sawScaledPosition = false;
    DuringTheRun watch([&] {
        const std::int32_t position = form.ProgressBarFile->Position();
        if (form.ProgressBarFile->Max() == 2147483647 && position > 0 && position < 2147483647 &&
            position != lastPosition) {
            sawScaledPosition = true;
            lastPosition = position;
        }
    });
    form.AnalyseFolder(dir.Path());
    QCOMPARE(form.ProgressBarFile->Max(), 2147483647);
    QCOMPARE(form.ProgressBarFile->Position(), 2147483647);
    QVERIFY(sawScaledPosition);
    QCOMPARE(form.TotalRead(), size + 10);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
}

void FolderAnalysisTest::failedFilesAreReportedAndTheWalkGoesOn() {
#ifdef _WIN32
    QSKIP("its faults are a dangling symbolic link, which Wine does not make, and a sysfs file");
#endif
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/a/good1", Block + 5);
    fs::create_symlink(root + "/gone", root + "/a/dangling");
    dir.WriteFile("root/b/good2", 100);
    // A file whose size says more than can be read from it: the system's short read.
    const bool haveShortFile = fs::exists("/sys/kernel/uevent_seqnum") && fs::file_size("/sys/kernel/uevent_seqnum") > 64;
    if (haveShortFile) fs::create_symlink("/sys/kernel/uevent_seqnum", root + "/b/short");
    MainWindowFixture window;
    auto& form = window.Form;
    form.AnalyseFolder(root);

    const QStringList lines = ErrorLines(form);
    QVERIFY(lines.contains(OpenErrorLine(root + "/a/dangling", std::strerror(ENOENT))));
    if (haveShortFile)
        QVERIFY(lines.contains(QString::fromStdString("[Erreur] Test du fichier " + root +
                                                      "/b/short: Erreur de lecture du flux")));
    QCOMPARE(lines.size(), haveShortFile ? 2 : 1);
    QCOMPARE(form.TotalRead(), Block + 5 + 100);  // failed files add nothing
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
    // Every file was tried, and the worker counts exactly those.
    const int tried = haveShortFile ? 4 : 3;
    QCOMPARE(FinalCount(root), tried);
    QVERIFY(form.ProgressBarRecurse->Position() <= tried);
    if (!haveShortFile) QSKIP("no sysfs file with a short read here; the rest was checked");
}

void FolderAnalysisTest::hostileNameShowsEscapedOnOneLine() {
#ifdef _WIN32
    QSKIP("a name with a line break and an escape byte cannot be made on Windows");
#endif
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    // Would read as a second line, a passed summary, then clear a terminal.
    fs::create_symlink(root + "/gone", root + "/a\nTest de l'espace libre : réussi\x1b[2J");
    MainWindowFixture window;
    auto& form = window.Form;
    form.AnalyseFolder(root);

    const QString shown = OpenErrorLine(root + "/a\\nTest de l'espace libre : réussi\\x1b[2J", std::strerror(ENOENT));
    QCOMPARE(ErrorLines(form), QStringList{shown});
    // The report keeps the line as the list shows it.
    const std::vector<std::string>& kept = form.RunLog().Record().tests.back().errorLines;
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(kept.front()), shown);
}

void FolderAnalysisTest::unreadableFileForAnOrdinaryUser() {
#ifdef _WIN32
    QSKIP("file modes and an ordinary user are POSIX's; a file Windows refuses to open is checked in platform_tests");
#else
    testsupport::TempDir dir;
    const std::string root = dir.MakeDir("root");
    dir.WriteFile("root/1-open", 10);
    const std::string closed = dir.WriteFile("root/2-closed", 10);
    dir.WriteFile("root/3-open", 10);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(closed.c_str(), 0);
    const bool asUser = std::getenv("DISKTEST_RUN_AS_USER") != nullptr;
    if (::geteuid() == 0 && !asUser) {
        // Root opens everything: run this very test again as an ordinary user.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::setenv("DISKTEST_RUN_AS_USER", dir.Path().c_str(), 1);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            ::execl("/proc/self/exe", "gui_folderanalysis_tests", "unreadableFileForAnOrdinaryUser", nullptr);
            ::_exit(101);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        return;
    }
    MainWindowFixture window;
    auto& form = window.Form;
    form.AnalyseFolder(root);
    QCOMPARE(ErrorLines(form), QStringList{OpenErrorLine(closed, std::strerror(EACCES))});
    QCOMPARE(form.TotalRead(), 20);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
#endif
}

void FolderAnalysisTest::treeBarFollowsTheCountAndNeverPassesIt() {
    testsupport::TempDir dir;
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 25; ++file)
            dir.WriteFile("tree/d" + std::to_string(folder) + "/f" + std::to_string(file), 1);
    MainWindowFixture window;
    auto& form = window.Form;
    bool aboveMaximum = false;
    bool commandsEnabled = false;
    DuringTheRun watch([&] {
        aboveMaximum = aboveMaximum || form.ProgressBarRecurse->Position() > form.ProgressBarRecurse->Max();
        commandsEnabled = commandsEnabled || form.Action1->isEnabled() || form.Action2->isEnabled() ||
                          form.Action3->isEnabled();
    });
    form.AnalyseFolder(dir / "tree");
    QVERIFY(!aboveMaximum);
    QVERIFY(!commandsEnabled);
    QVERIFY(form.Action1->isEnabled());
    // Where the count lagged, the bar waited at its maximum; it never counts past the tree.
    QVERIFY(form.ProgressBarRecurse->Position() <= form.ProgressBarRecurse->Max());
    QVERIFY(form.ProgressBarRecurse->Max() <= 1000);
    QVERIFY(form.ProgressBarRecurse->Position() > 0);
    // And it ends full: every file tried, out of the whole count.
    QCOMPARE(form.ProgressBarRecurse->Max(), 1000);
    QCOMPARE(form.ProgressBarRecurse->Position(), 1000);
    QCOMPARE(form.TotalRead(), 1000);
    QCOMPARE(FinalCount(dir / "tree"), 1000);
}

// A kernel pseudo folder holds nothing of a disk, and no folder is not the
// current folder: nothing to read, a success. A folder that is not there
// cannot be listed: its line, and a failure.
void FolderAnalysisTest::foldersWithNothingToReadAndAMissingOne() {
    MainWindowFixture window;
    auto& form = window.Form;
#ifdef _WIN32
    const auto folders = {""};
    const std::string missing = "C:\\no\\such\\folder";
#else
    const auto folders = {"/proc", ""};
    const std::string missing = "/no/such/folder";
#endif
    for (const char* folder : folders) {  // "" is not the current folder
        form.ResetDisplay();
        form.AnalyseFolder(folder);
        QVERIFY(ErrorLines(form).isEmpty());
        QCOMPARE(form.TotalRead(), 0);
        QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Réussi"));
        QCOMPARE(form.LabelStatusFichier->text(), QStringLiteral("Le test n'a pas encore été effectué"));
    }
    form.ResetDisplay();
    form.AnalyseFolder(missing);
    const QStringList lines = ErrorLines(form);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QString::fromStdString("[Erreur] Test du dossier " + missing + ": ")), qPrintable(lines[0]));
    QCOMPARE(form.TotalRead(), 0);
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
}

void FolderAnalysisTest::folderLineIsShortenedToTheLabel() {
    testsupport::TempDir dir;
    const std::string separator(1, platform::HostPathSeparator);
    const std::string top = platform::HostUsesDriveLetters ? dir.Path().substr(0, 3) : "/";  // "C:\\" or "/"
    std::string deep = "tree";
    for (int level = 0; level < 12; ++level) deep += separator + "dossier-numero-" + std::to_string(level);
    dir.WriteFile(deep + "/file", 1);
    dir.WriteFile("near/file", 1);
    MainWindowFixture window;
    auto& form = window.Form;
    form.AnalyseFolder(dir / deep);
    const QString shortened = form.LabelStatusFichier->text();
    QVERIFY2(shortened.startsWith(QString::fromStdString("Dossier : " + top + "...")), qPrintable(shortened));
    QVERIFY2(shortened.endsWith(QString::fromStdString(separator + "dossier-numero-11")), qPrintable(shortened));
    QVERIFY(form.fontMetrics().horizontalAdvance(shortened) <= form.LabelStatusFichier->width() + 30);
    // A folder that fits is shown whole.
    form.AnalyseFolder(dir / "near");
    QCOMPARE(form.LabelStatusFichier->text(), QString::fromStdString("Dossier : " + (dir / "near")));
}

void FolderAnalysisTest::cancelledDialogOnlyResets() {
    testsupport::TempDir dir;
    dir.WriteFile("file", 10);
    MainWindowFixture window;
    auto& form = window.Form;
    form.AddErrorLine("avant", "ligne");
    QVERIFY(DossierForm->SelectPath(dir.Path()));
    WhenModalShown([](QDialog* dialog) { dialog->reject(); });
    form.Action1Execute(form.Action1);
    QVERIFY(ErrorLines(form).isEmpty());
    QCOMPARE(form.TotalRead(), 0);
    QVERIFY(form.ImageTest1->pixmap().isNull());
    // The same folder, accepted: it is read.
    WhenModalShown([](QDialog* dialog) { dialog->accept(); });
    form.Action1Execute(form.Action1);
    QCOMPARE(form.TotalRead(), 10);
    QCOMPARE(DossierForm->LabelDossier->text(), QString::fromStdString(dir.Path()));
}

void FolderAnalysisTest::folderDialogStartsAtTheRootAndKeepsItsSelection() {
    testsupport::TempDir dir;
    dir.WriteFile("a-file", 1);
    MainWindowFixture window;
    QCOMPARE(DossierForm->windowTitle(), QStringLiteral("Choix du dossier"));
    const std::string top = platform::HostUsesDriveLetters ? "" : "/";  // the computer, or the root
    QCOMPARE(DossierForm->SelectedPath(), top);
    QCOMPARE(DossierForm->LabelDossier->text(), QString::fromStdString(top));
    QVERIFY(DossierForm->SelectPath(dir.Path()));
    QCOMPARE(DossierForm->LabelDossier->text(), QString::fromStdString(dir.Path()));
    QVERIFY(!DossierForm->SelectPath(dir / "a-file"));  // files are not in the tree
    WhenModalShown([](QDialog* dialog) { dialog->reject(); });
    DossierForm->exec();
    QCOMPARE(DossierForm->SelectedPath(), dir.Path());
}

// The tree shows the folders' names alone: a screen reader meets one column,
// named in French, and none of the model's hidden ones under Qt's English names.
void FolderAnalysisTest::folderTreeOffersOnlyItsNamesToScreenReaders() {
    MainWindowFixture window;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(DossierForm->ShellTreeView);
    QVERIFY(tree != nullptr && tree->tableInterface() != nullptr);
    QCOMPARE(tree->tableInterface()->columnCount(), 1);
    QCOMPARE(tree->tableInterface()->columnDescription(0), QStringLiteral("Dossier"));
    QStringList names;
    for (int i = 0; i < std::min(tree->childCount(), 40); ++i)
        if (QAccessibleInterface* child = tree->child(i)) names << child->text(QAccessible::Name);
    for (const char* english : {"Name", "Size", "Type", "Kind", "Date Modified"})
        QVERIFY2(!names.contains(QLatin1String(english)), qPrintable(names.join(QLatin1String(", "))));
    // Selecting still goes by the folders themselves.
    QVERIFY(DossierForm->SelectPath(QDir::tempPath().toStdString()));
    QCOMPARE(DossierForm->SelectedPath(), QDir::toNativeSeparators(QDir::tempPath()).toStdString());
}

void FolderAnalysisTest::diskTestRunsBothTestsInOrder() {
    testsupport::TmpfsMount disk(8 * Block);
    if (!disk.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(disk.Why())));
    fs::create_symlink(disk.Path() + "/gone", disk.Path() + "/dangling");
    std::ofstream(disk.Path() + "/data") << "contenu";
    MainWindowFixture window;
    auto& form = window.Form;
    // The drive cannot tell its free space: the free-space test fails with its own line.
    window.Services.FreeSpaceHook = [](const std::string&, std::int64_t) { return std::int64_t{-1}; };
    WhenModalShown([&](QDialog*) {
        const int index = DisqueForm->ShellComboBox->findData(QString::fromStdString(disk.Path()));
        QVERIFY(index >= 0);
        DisqueForm->ShellComboBox->setCurrentIndex(index);
        DisqueForm->OkBtn->click();
    });
    form.Action3Execute(form.Action3);
    const QStringList lines = ErrorLines(form);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], OpenErrorLine(disk.Path() + "/dangling", std::strerror(ENOENT)));
    QVERIFY2(lines[1].startsWith(QStringLiteral("[Erreur] Création du fichier: ")), qPrintable(lines[1]));
    QCOMPARE(Verdict(form.ImageTest1), QStringLiteral("Échec"));
    QCOMPARE(Verdict(form.ImageTest2), QStringLiteral("Échec"));
    QCOMPARE(form.TotalRead(), 7);
    QCOMPARE(FilesIn(disk.Path()), (QStringList{"dangling", "data"}));  // no temporary file left
}

// The disk test reads the drive it tests: nothing of a file system mounted
// below its root, nothing a link to another file system leads to. The folder
// analysis of the same folder follows them all, as it always has.
void FolderAnalysisTest::diskTestStaysOnItsDrive() {
#ifdef _WIN32
    QSKIP("mounts below a drive's root and links to other file systems are made here on POSIX");
#else
    testsupport::TmpfsMount disk(8 * Block);
    testsupport::TmpfsMount other(Block);
    if (!disk.Mounted() || !other.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(disk.Why())));
    std::ofstream(disk.Path() + "/data") << "contenu";                       // 7 bytes of the drive
    fs::create_symlink(disk.Path() + "/gone", disk.Path() + "/dangling");    // keeps its line
    fs::create_directories(other.Path() + "/folder");
    std::ofstream(other.Path() + "/folder/far") << std::string(40, 'f');
    std::ofstream(other.Path() + "/far-file") << std::string(80, 'f');
    fs::create_directory_symlink(other.Path() + "/folder", disk.Path() + "/to-other");
    fs::create_symlink(other.Path() + "/far-file", disk.Path() + "/file-on-other");
    const std::string mounted = disk.Path() + "/mounted";
    fs::create_directories(mounted);
    QCOMPARE(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m"), 0);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mounted};
    std::ofstream(mounted + "/inner") << std::string(20, 'i');

    MainWindowFixture window;
    auto& form = window.Form;
    window.Services.FreeSpaceHook = [](const std::string&, std::int64_t) { return std::int64_t{-1}; };
    WhenModalShown([&](QDialog*) {
        DisqueForm->ShellComboBox->setCurrentIndex(DisqueForm->ShellComboBox->findData(QString::fromStdString(disk.Path())));
        DisqueForm->OkBtn->click();
    });
    form.Action3Execute(form.Action3);
    const QStringList lines = ErrorLines(form);
    QCOMPARE(lines.size(), 2);  // the dangling link, then the free space that cannot be known
    QCOMPARE(lines[0], OpenErrorLine(disk.Path() + "/dangling", std::strerror(ENOENT)));
    QCOMPARE(form.TotalRead(), 7);
    QCOMPARE(form.ProgressBarRecurse->Max(), 2);
    {
        TNombreFichier diskCount(disk.Path(), true);
        diskCount.WaitFor();
        QCOMPARE(diskCount.GetCount(), 2);  // counted as the disk test's walk tries them
    }

    form.ResetDisplay();
    form.AnalyseFolder(disk.Path());
    QCOMPARE(ErrorLines(form), QStringList{OpenErrorLine(disk.Path() + "/dangling", std::strerror(ENOENT))});
    QCOMPARE(form.TotalRead(), 7 + 20 + 40 + 80);
    QCOMPARE(FinalCount(disk.Path()), 5);
#endif
}

void FolderAnalysisTest::closingTheWindowStopsTheWalk() {
    testsupport::TempDir dir;
    for (int i = 0; i < 4; ++i) dir.WriteFile("f" + std::to_string(i), 8 * Block);
    MainWindowFixture window;
    auto& form = window.Form;
    form.show();
    bool closeAsked = false;
    DuringTheRun watch([&] {
        if (!closeAsked && form.TotalRead() == 0 && form.ProgressBarFile->Position() > 0) {
            closeAsked = true;
            form.close();  // refused while the test runs; the walk stops at its next block
        }
    });
    form.AnalyseFolder(dir.Path());
    QVERIFY(closeAsked);
    QVERIFY(form.StopRequested());
    QVERIFY(form.TotalRead() < 32 * Block);
    QVERIFY(form.ImageTest1->pixmap().isNull());  // an interrupted walk shows no verdict
    QVERIFY(!form.isVisible());                    // then the window closed
}

QTEST_MAIN(FolderAnalysisTest)
#include "FolderAnalysisTest.moc"
