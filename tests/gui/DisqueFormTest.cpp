// The disk dialog: which items it offers, when OK is enabled, and that it
// keeps its selection between showings.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QtTest>
#include <optional>

#include "GuiTestSupport.h"
#include "shell/DisqueForm.h"
#include "shell/DriveList.h"
#include "shell/Bevel.h"
#include "platform/HostPlatform.h"
#include "support/TmpfsMount.h"

class DisqueFormTest : public QObject {
    Q_OBJECT
private slots:
    void isDrivePath_data();
    void isDrivePath();
    void realFileSystemType_data();
    void realFileSystemType();
    void layoutAndStartState();
    void okFollowsTheSelection();
    void selectionKeptBetweenShowings();
    void volumeTexts();
    void chosenEntryShownWhole();
};

// The volume of the system, listed on every machine.
#ifdef _WIN32
const QString SystemRoot = QStringLiteral("C:\\");
#else
const QString SystemRoot = QStringLiteral("/");
#endif

void DisqueFormTest::isDrivePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("drive");
    QTest::newRow("computer item") << "" << false;
#ifdef _WIN32
    QTest::newRow("root") << "C:\\" << true;
    QTest::newRow("mount point") << "T:\\" << true;
    QTest::newRow("folder on a drive") << "T:\\photos" << true;
    QTest::newRow("relative") << "photos\\2024" << false;
#else
    QTest::newRow("root") << "/" << true;
    QTest::newRow("mount point") << "/mnt/usb" << true;
    QTest::newRow("folder on a drive") << "/mnt/usb/photos" << true;
    QTest::newRow("relative") << "mnt/usb" << false;
#endif
    QTest::newRow("a name") << "Ordinateur" << false;
}

void DisqueFormTest::isDrivePath() {
    QFETCH(QString, path);
    QFETCH(bool, drive);
    QCOMPARE(IsDrivePath(path.toStdString()), drive);
}

void DisqueFormTest::realFileSystemType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("real");
    for (const char* type : {"ext4", "xfs", "btrfs", "vfat", "tmpfs", "overlay", "nfs4", "fuseblk"})
        QTest::newRow(type) << type << true;
    for (const char* type : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup2", "debugfs", "tracefs", "securityfs"})
        QTest::newRow(type) << type << false;
    QTest::newRow("no type") << "" << false;
}

void DisqueFormTest::realFileSystemType() {
    QFETCH(QString, type);
    QFETCH(bool, real);
    QCOMPARE(IsRealFileSystemType(type.toStdString()), real);
}

void DisqueFormTest::layoutAndStartState() {
    TDisqueForm dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choix du disque"));
    QCOMPARE(dialog.minimumSize(), QSize(384, 94));
    QCOMPARE(dialog.maximumSize(), QSize(384, 94));
    QCOMPARE(dialog.Label1->text(), QStringLiteral("Disque à tester :"));
    QCOMPARE(dialog.ShellComboBox->geometry(), QRect(16, 48, 265, 22));
    QCOMPARE(dialog.OkBtn->geometry(), QRect(300, 8, 75, 25));
    QCOMPARE(dialog.CancelBtn->geometry(), QRect(300, 40, 75, 25));
    QCOMPARE(dialog.OkBtn->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.CancelBtn->text(), QStringLiteral("Annuler"));
    QCOMPARE(dialog.ShellComboBox->maxVisibleItems(), 8);

    // The computer item comes first, selected, with no drive path: OK is disabled.
    QVERIFY(dialog.ShellComboBox->count() >= 2);
    QCOMPARE(dialog.ShellComboBox->currentIndex(), 0);
    QCOMPARE(dialog.ShellComboBox->itemText(0), QStringLiteral("Ordinateur"));
    QCOMPARE(dialog.SelectedPath(), std::string());
    QVERIFY(!dialog.OkBtn->isEnabled());
    // Every other item is a mounted volume with an absolute path; the root is among them.
    for (int i = 1; i < dialog.ShellComboBox->count(); ++i)
        QVERIFY(IsDrivePath(dialog.ShellComboBox->itemData(i).toString().toStdString()));
    QVERIFY(dialog.ShellComboBox->findData(SystemRoot) > 0);
    QCOMPARE(dialog.ShellComboBox->findData(QStringLiteral("/proc")), -1);
}

void DisqueFormTest::okFollowsTheSelection() {
    TDisqueForm dialog;
    const int root = dialog.ShellComboBox->findData(SystemRoot);
    dialog.ShellComboBox->setCurrentIndex(root);
    QVERIFY(dialog.OkBtn->isEnabled());
    QCOMPARE(dialog.SelectedPath(), SystemRoot.toStdString());
    dialog.ShellComboBox->setCurrentIndex(0);
    QVERIFY(!dialog.OkBtn->isEnabled());
    QCOMPARE(dialog.SelectedPath(), std::string());
}

void DisqueFormTest::selectionKeptBetweenShowings() {
    std::optional<testsupport::TmpfsMount> mount(std::in_place, 1024 * 1024);
    if (!mount->Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount->Why())));
    const QString mountPath = QString::fromStdString(mount->Path());
    TDisqueForm dialog;

    // A volume mounted after the dialog was made is offered at its next showing.
    WhenModalShown([&](QDialog*) {
        const int index = dialog.ShellComboBox->findData(mountPath);
        QVERIFY(index > 0);
        dialog.ShellComboBox->setCurrentIndex(index);
        dialog.OkBtn->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedPath(), mount->Path());

    std::optional<bool> okEnabledAtSecondShowing;
    WhenModalShown([&](QDialog*) {
        okEnabledAtSecondShowing = dialog.OkBtn->isEnabled();
        dialog.CancelBtn->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(dialog.SelectedPath(), mount->Path());
    QCOMPARE(okEnabledAtSecondShowing, std::optional<bool>(true));

    // Once the volume is gone its item goes too, and OK with it.
    mount.reset();
    WhenModalShown([&](QDialog*) { dialog.CancelBtn->click(); });
    dialog.exec();
    QCOMPARE(dialog.ShellComboBox->findData(mountPath), -1);
    QCOMPARE(dialog.SelectedPath(), std::string());
    QVERIFY(!dialog.OkBtn->isEnabled());
}

void DisqueFormTest::volumeTexts() {
    // A volume with a label: its label, its mount point, its free and total size.
    QCOMPARE(DriveCaption(QStringLiteral("KINGSTON"), QStringLiteral("/media/ana/KINGSTON"), false, 3435973837LL,
                          15998753177LL),
             QStringLiteral("KINGSTON (/media/ana/KINGSTON) — 3.20 Go libres sur 14.90 Go"));
    TDisqueForm dialog;
    if constexpr (platform::HostUsesDriveLetters) QSKIP("the rest is about POSIX mount points");
    // The root of the file system has no folder name to go by.
    const QString root = dialog.ShellComboBox->itemText(dialog.ShellComboBox->findData(QStringLiteral("/")));
    const QString rootLabel = QStorageInfo::root().name();
    QVERIFY2(root.startsWith((rootLabel.isEmpty() ? QStringLiteral("Disque local") : rootLabel) + " (/) — "),
             qPrintable(root));
    QVERIFY2(root.contains(QStringLiteral(" libres sur ")), qPrintable(root));

    // A tmpfs has no label: the name of its mount folder stands for one.
    testsupport::TmpfsMount mount(1024 * 1024);
    if (!mount.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount.Why())));
    const QString path = QString::fromStdString(mount.Path());
    const QString name = QFileInfo(path).fileName();
    dialog.RefreshDrives();
    QCOMPARE(dialog.ShellComboBox->itemText(dialog.ShellComboBox->findData(path)),
             QStringLiteral("%1 (%2) — 1.00 Mo libres sur 1.00 Mo").arg(name, path));

    // Read-only, it says so after its name, and it may still be chosen.
    QVERIFY(mount.SetReadOnly(true));
    dialog.RefreshDrives();
    const int index = dialog.ShellComboBox->findData(path);
    QCOMPARE(dialog.ShellComboBox->itemText(index),
             QStringLiteral("%1 (lecture seule) (%2) — 1.00 Mo libres sur 1.00 Mo").arg(name, path));
    dialog.ShellComboBox->setCurrentIndex(index);
    QVERIFY(dialog.OkBtn->isEnabled());
}

// A volume whose entry is longer than the box: once chosen, the dialog grows to
// show it whole, its list shows every entry whole, and the usual size returns
// with a shorter entry.
void DisqueFormTest::chosenEntryShownWhole() {
    testsupport::TmpfsMount mount(1024 * 1024);
    if (!mount.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(mount.Why())));
    TDisqueForm dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QComboBox* box = dialog.ShellComboBox;
    const int index = box->findData(QString::fromStdString(mount.Path()));
    QVERIFY(index > 0);
    // The text area of the closed box, where the style draws the chosen entry beside its icon.
    auto textRoom = [box] {
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        return field.width() - box->iconSize().width() - 4;
    };
    const QString entry = box->itemText(index);
    const int entryWidth = box->fontMetrics().horizontalAdvance(entry);
    QVERIFY2(entryWidth > textRoom(), "the entry would fit the usual box: nothing to show");

    box->setCurrentIndex(index);
    QVERIFY2(textRoom() >= entryWidth, qPrintable(QStringLiteral("%1 px for %2 px: %3").arg(textRoom()).arg(entryWidth).arg(entry)));
    QVERIFY(dialog.width() > 384);
    for (QWidget* inside : QList<QWidget*>{dialog.Bevel1, box, dialog.OkBtn, dialog.CancelBtn})
        QVERIFY2(dialog.rect().contains(inside->geometry()), qPrintable(inside->objectName()));
    QVERIFY(dialog.OkBtn->geometry().left() > box->geometry().right());  // beside the box, not over it
    QVERIFY(box->view()->minimumWidth() >= entryWidth);

    box->setCurrentIndex(0);
    QCOMPARE(dialog.size(), QSize(384, 94));
    QCOMPARE(box->geometry(), QRect(16, 48, 265, 22));
    QCOMPARE(dialog.OkBtn->geometry(), QRect(300, 8, 75, 25));
}

QTEST_MAIN(DisqueFormTest)
#include "DisqueFormTest.moc"
