// The capacity probe's window on Windows when the user may not use the disk:
// the window starts disktest-helper elevated (Wine has no UAC, so there it
// simply starts) with the operation, the disk and a pipe it made, and the
// helper's JSON lines come back through that pipe. A seam says that the user
// is refused the disk, so that the elevated path is taken; the disk is one that
// Wine can read, an image file behind \\.\PhysicalDriveN
// (win32/ElevationSupport.h). A stop closes the pipe: the helper's next write
// fails, it puts the content back and ends.
//
// The helper keeps its journals in the machine's folder,
// %ProgramData%\disktest\journaux, whatever the environment names. Wine hands
// it this process's environment (Windows would give it its own): here
// DISKTEST_JOURNAL_DIR and LOCALAPPDATA name the user's folders, and nothing
// of the helper's goes there, nor is a journal planted there restored. Wine's
// users are administrators and Wine keeps no rules of a file but its mode: that
// an ordinary user may not write into the machine's folder only real Windows
// shows; a folder there that anyone may write to is refused here too.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "GuiTestSupport.h"
#include "capacityprobe/InterruptedProbes.h"
#include "capacityprobe/CapacityProbeTool.h"
#include "capacityprobe/ProbeWindow.h"
#include "engine/probe/ProbeJournal.h"
#include "engine/SectorStamp.h"
#include "platform/DeviceStanding.h"
#include "platform/Exception.h"
#include "platform/MachineFolders.h"
#include "devicetools/DeviceRunner.h"
#include "win32/ElevationSupport.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

using elevationtest::Helper;
using elevationtest::MachineJournals;
using elevationtest::ProcessGone;
using elevationtest::Program;
using elevationtest::Refused;
using elevationtest::TStarts;
using elevationtest::TWineDisk;

namespace {

constexpr qint64 MiB = 1048576;
constexpr std::uint64_t PlantedKey = 77;

QByteArray Hash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool WriteDisk(const QString& image) {
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray bytes(MiB, Qt::Uninitialized);
    for (qint64 mib = 0; mib < 128; ++mib) {
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + mib * 7 + i / 4093) & 0xFF);
        if (file.write(bytes) != bytes.size()) return false;
    }
    return true;
}

QStringList JournalsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A journal for the disk in `folder`, as a user could make one: it holds other bytes than the disk's for its first
// MiB, and the disk shows the journal's stamps there, as after a probe killed in its writes. Restored, it would
// write its bytes onto the disk.
QString PlantJournal(const QString& folder, const TWineDisk& disk) {
    try {
        const platform::TDeviceIdentity identity = platform::DescribeDevice(disk.device.toStdString()).identity;
        std::vector<std::uint8_t> storage(static_cast<std::size_t>(MiB) + 4096, 'F');
        auto* bytes = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) / 4096 * 4096);
        {
            engine::TProbeJournal journal(engine::JournalPathFor(folder.toStdString(), identity.path), identity, PlantedKey);
            journal.Append({0, MiB}, bytes);
            journal.MakeDurable();
        }
        engine::TSectorStamp(PlantedKey).Stamp(bytes, MiB, 0);
        QFile image(disk.image);
        if (!image.open(QIODevice::ReadWrite) || image.write(reinterpret_cast<const char*>(bytes), MiB) != MiB)
            return image.errorString();
    } catch (const platform::Exception& error) {
        return QString::fromUtf8(error.Message());
    }
    return {};
}

// Gives `path` rules that let everyone write there, as a user may give a folder of the user's.
bool OpenToEveryone(const QString& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)",
                                                                SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL rules = nullptr;
    QByteArray native = QDir::toNativeSeparators(path).toUtf8();
    const bool set = ::GetSecurityDescriptorDacl(descriptor, &present, &rules, &defaulted) &&
                     ::SetNamedSecurityInfoA(native.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, rules, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return set;
}

// %ProgramData%\disktest, removed with what it holds: the helper makes it again, its own way.
bool RemoveMachineFolders() {
    QDir parent(QFileInfo(MachineJournals()).path());
    return !parent.exists() || parent.removeRecursively();
}

// The user's own folders, as the environment names them to the helper: DISKTEST_JOURNAL_DIR (when `named`) and
// %LOCALAPPDATA%\disktest\journaux.
class TUserFolders {
public:
    explicit TUserFolders(bool named) : FLocalAppData(qgetenv("LOCALAPPDATA")) {
        if (named) Named = QDir::toNativeSeparators(FDir.filePath(QStringLiteral("journaux")));
        Local = QDir::toNativeSeparators(FDir.filePath(QStringLiteral("local/disktest/journaux")));
        for (const QString& folder : Folders()) QDir().mkpath(folder);
        if (named)
            qputenv("DISKTEST_JOURNAL_DIR", Named.toLocal8Bit());
        else
            qunsetenv("DISKTEST_JOURNAL_DIR");
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(FDir.filePath(QStringLiteral("local"))).toLocal8Bit());
    }
    ~TUserFolders() {
        qunsetenv("DISKTEST_JOURNAL_DIR");
        qputenv("LOCALAPPDATA", FLocalAppData);
    }
    TUserFolders(const TUserFolders&) = delete;
    TUserFolders& operator=(const TUserFolders&) = delete;

    QStringList Folders() const { return Named.isEmpty() ? QStringList{Local} : QStringList{Named, Local}; }
    // Every file in them, with its folder.
    QStringList Files() const {
        QStringList files;
        for (const QString& folder : Folders())
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                files << folder + QLatin1Char('\\') + name;
        return files;
    }

    QString Named;
    QString Local;

private:
    QTemporaryDir FDir;
    QByteArray FLocalAppData;
};

}  // namespace

class ProbeElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedHelperProbesTheDisk_data();
    void theElevatedHelperProbesTheDisk();
    void aJournalLeftByAKilledHelperIsOfferedAndRestoredThroughIt();
    void aMachineFolderOthersMayWriteToIsRefused_data();
    void aMachineFolderOthersMayWriteToIsRefused();

private:
    const TWineDisk FDisk = TWineDisk::FromEnvironment("PROBE");
};

void ProbeElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    const QString missing = elevationtest::ProgramOrHelperMissing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(!MachineJournals().isEmpty());
}

void ProbeElevationTest::theElevatedHelperProbesTheDisk_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("planted");  // the variable that names the user's folder where a journal is planted
    QTest::newRow("to its end") << false << false << QString();
    QTest::newRow("Échap: the pipe closes, the helper restores") << false << true << QString();
    QTest::newRow("a restore without a journal: the helper's refusal") << true << false << QString();
    QTest::newRow("a restore: a journal planted where DISKTEST_JOURNAL_DIR points is not the helper's")
        << true << false << QStringLiteral("DISKTEST_JOURNAL_DIR");
    QTest::newRow("a restore: a journal planted in %LOCALAPPDATA%\\disktest\\journaux is not the helper's")
        << true << false << QStringLiteral("LOCALAPPDATA");
}

void ProbeElevationTest::theElevatedHelperProbesTheDisk() {
    QFETCH(bool, restore);
    QFETCH(bool, stop);
    QFETCH(QString, planted);
    SKIP_UNLESS_WINE_DISK(FDisk);
    const TUserFolders user(planted != QStringLiteral("LOCALAPPDATA"));
    QVERIFY(WriteDisk(FDisk.image));
    if (!planted.isEmpty())
        QCOMPARE(PlantJournal(planted == QStringLiteral("LOCALAPPDATA") ? user.Local : user.Named, FDisk), QString());
    const QStringList plantedFiles = user.Files();
    QCOMPARE(plantedFiles.size(), planted.isEmpty() ? 0 : 1);
    const QByteArray before = Hash(FDisk.image);
    TProbeWindow window(restore ? TProbeWindow::TMode::Restore : TProbeWindow::TMode::Probe, FDisk.device, QString(),
                        Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    TStarts starts;
    window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
    if (stop) {
        connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
            if (line.contains("\"test_started\"")) QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
        });
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    // The helper, with the operation, the disk and the window's pipe: nothing else.
    const QString option = restore ? QStringLiteral("--restaurer") : QStringLiteral("--capacite");
    const QString wrongStart = elevationtest::NotOneHelperStart(starts, option, FDisk.device);
    QVERIFY2(wrongStart.isEmpty(), qPrintable(wrongStart));
    const qint64 pid = window.Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 120000);
    QVERIFY(ProcessGone(pid));
    if (restore) {
        // The helper looked for the disk's journal in the machine's folder only.
        QCOMPARE(window.SummaryLabel->text(), QStringLiteral("Restauration : non lancée"));
        QCOMPARE(window.LineList->count(), 1);
        QVERIFY2(window.LineList->item(0)->text().contains(
                     QStringLiteral("aucun journal à restaurer pour %1 (%2\\").arg(FDisk.device, MachineJournals())),
                 qPrintable(window.LineList->item(0)->text()));
    } else {
        QVERIFY2(window.Journal().startsWith(MachineJournals() + QLatin1Char('\\')), qPrintable(window.Journal()));
    }
    if (stop) {
        QCOMPARE(window.SummaryLabel->text(),
                 QStringLiteral("Sonde de capacité : arrêtée — le contenu d'origine de %1 a été remis en place (son journal est effacé).")
                     .arg(FDisk.device));
    } else if (!restore) {
        QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Sonde de capacité : authentique — ")),
                 qPrintable(window.SummaryLabel->text()));
        QVERIFY(window.ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi — ")));
    }
    QVERIFY2(Hash(FDisk.image) == before, "the disk was not left as it was");
    QVERIFY(QFileInfo(MachineJournals()).isDir());
    QCOMPARE(JournalsIn(MachineJournals()), QStringList());
    QCOMPARE(user.Files(), plantedFiles);  // nothing of the helper's, and the planted journal untouched
}

// A helper ended in the middle of its writes leaves its journal in the machine's folder; at the next start the
// window finds it there, offers its restore, and the helper, elevated again, puts the disk back.
void ProbeElevationTest::aJournalLeftByAKilledHelperIsOfferedAndRestoredThroughIt() {
    SKIP_UNLESS_WINE_DISK(FDisk);
    const TUserFolders user(false);  // no DISKTEST_JOURNAL_DIR: the window looks in the machine's folder too
    QVERIFY(WriteDisk(FDisk.image));
    const QByteArray before = Hash(FDisk.image);
    {
        TProbeWindow window(TProbeWindow::TMode::Probe, FDisk.device, QString(), Program(), nullptr);
        window.Runner()->SetReadAccessCheck(Refused);
        TStarts starts;
        window.Runner()->SetElevatedStarter(elevationtest::RecordingStarter(starts));
        bool killed = false;
        connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
            // A place read back: the disk has been written over there.
            if (!killed && line.contains("\"event\":\"probe\"")) killed = elevationtest::Kill(window.Runner()->ChildProcessId());
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Start();
        QVERIFY(window.Runner()->Elevated());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 120000);
        QVERIFY(killed);
        QVERIFY2(window.Journal().startsWith(MachineJournals() + QLatin1Char('\\')), qPrintable(window.Journal()));
    }
    const QStringList left = JournalsIn(MachineJournals());
    QCOMPARE(left.size(), 1);
    QVERIFY(Hash(FDisk.image) != before);

    const std::vector<TInterruptedProbe> probes = FindInterruptedProbes(JournalFolders());
    QCOMPARE(probes.size(), std::size_t{1});
    QCOMPARE(probes.front().journal, MachineJournals() + QLatin1Char('\\') + left.front());
    QCOMPARE(probes.front().device, FDisk.device);
    QVERIFY(probes.front().administrator);
    QWidget parent;
    WhenModalShown([](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box != nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    const std::vector<TProbeWindow*> windows = OfferRestores(&parent, probes, Program());
    QCOMPARE(windows.size(), std::size_t{1});
    TProbeWindow* window = windows.front();
    QVERIFY(window->Runner()->Elevated());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 120000);
    QCOMPARE(window->SummaryLabel->text(), QStringLiteral("Restauration : réussie, contenu d'origine remis et vérifié"));
    QVERIFY2(Hash(FDisk.image) == before, "not restored");
    QCOMPARE(JournalsIn(MachineJournals()), QStringList());
    QCOMPARE(user.Files(), QStringList());
    window->close();
}

void ProbeElevationTest::aMachineFolderOthersMayWriteToIsRefused_data() {
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("userMadeParent");  // else the helper's own, with its journal folder opened to everyone
    QTest::newRow("%ProgramData%\\disktest made by a user, open to everyone, a journal planted: the restore is refused")
        << true << true;
    QTest::newRow("%ProgramData%\\disktest\\journaux opened to everyone: the probe is refused") << false << false;
}

void ProbeElevationTest::aMachineFolderOthersMayWriteToIsRefused() {
    QFETCH(bool, restore);
    QFETCH(bool, userMadeParent);
    SKIP_UNLESS_WINE_DISK(FDisk);
    const TUserFolders user(true);
    const QString journals = MachineJournals();
    const QString parent = QDir::toNativeSeparators(QFileInfo(journals).path());
    QVERIFY(RemoveMachineFolders());
    QVERIFY(WriteDisk(FDisk.image));
    if (userMadeParent) {
        QVERIFY(QDir().mkpath(journals));
        QVERIFY(OpenToEveryone(parent));
        QVERIFY(OpenToEveryone(journals));
        QCOMPARE(PlantJournal(journals, FDisk), QString());
    } else {
        try {
            platform::MakeMachineFolders(journals.toStdString());
        } catch (const platform::Exception& error) {
            QFAIL(error.Message());
        }
        QVERIFY(OpenToEveryone(journals));
    }
    const QStringList there = JournalsIn(journals);
    const QByteArray before = Hash(FDisk.image);
    TProbeWindow window(restore ? TProbeWindow::TMode::Restore : TProbeWindow::TMode::Probe, FDisk.device, QString(),
                        Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 120000);
    QCOMPARE(window.SummaryLabel->text(),
             restore ? QStringLiteral("Restauration : non lancée") : QStringLiteral("Sonde de capacité : non lancée"));
    QStringList lines;
    for (int row = 0; row < window.LineList->count(); ++row) lines << window.LineList->item(row)->text();
    const QString told = lines.join(QLatin1Char('\n'));
    QVERIFY2(told.contains(QStringLiteral("rien n'est écrit sur le périphérique")) &&
                 told.contains(QStringLiteral("Le dossier \"%1\" n'est pas sûr").arg(userMadeParent ? parent : journals)) &&
                 told.contains(QStringLiteral("une règle permet à S-1-1-0 d'y écrire")),
             qPrintable(told));
    QVERIFY2(Hash(FDisk.image) == before, "the disk was written");
    QCOMPARE(JournalsIn(journals), there);
    QCOMPARE(user.Files(), QStringList());
    window.close();
    QVERIFY(RemoveMachineFolders());
}

QTEST_MAIN(ProbeElevationTest)
#include "ProbeElevationTest.moc"
