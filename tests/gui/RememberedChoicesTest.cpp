// The choices the program remembers between runs: the last folder, the last
// drive and the free-space test's option come back at the next start; a folder
// or a drive that is gone, or a settings file that cannot be read, gives the
// usual start. The settings live in a temporary folder, never the user's.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include "GuiTestSupport.h"
#include "shell/ProgramSettings.h"
#include "shell/ProgramWindows.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

// Chooses `path` in the dialog and closes it with OK.
void ChooseInDialog(QDialog* dialog, const std::string& path) {
    WhenModalShown([path](QDialog* shown) {
        if (shown == DossierForm)
            DossierForm->SelectPath(path);
        else
            DisqueForm->ShellComboBox->setCurrentIndex(
                DisqueForm->ShellComboBox->findData(QString::fromStdString(path)));
        shown->accept();
    });
    dialog->exec();
}

// What a new start of the program shows of the remembered choices.
struct TStart {
    std::string folder;
    std::string drive;
    bool driveOk = false;
    bool verify = false;
};

TStart NewStart() {
    TProgramWindows windows;
    return {DossierForm->SelectedPath(), DisqueForm->SelectedPath(), DisqueForm->OkBtn->isEnabled(),
            TestForm->ActionVerify->isChecked()};
}

}  // namespace

class RememberedChoicesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void choicesComeBackAtTheNextStart();
    void goneFolderAndDriveGiveTheUsualStart();
    void unreadableSettingsAreIgnored_data();
    void unreadableSettingsAreIgnored();

private:
    QTemporaryDir FSettingsFolder;
    QString FSettingsFile;
    std::string FUsualFolder;  // where the folder dialog starts with nothing remembered
};

void RememberedChoicesTest::initTestCase() {
    QVERIFY(FSettingsFolder.isValid());
    NameTheProgram();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.example.disktest"));  // its menu entry's name
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FSettingsFolder.path());
    FSettingsFile = FSettingsFolder.filePath(QStringLiteral("disktest/disktest.ini"));
    FUsualFolder = NewStart().folder;
    QVERIFY(!QFile::exists(FSettingsFile));  // a start that changes nothing writes nothing
}

void RememberedChoicesTest::init() { std::filesystem::remove_all(FSettingsFolder.filePath("disktest").toStdString()); }

void RememberedChoicesTest::choicesComeBackAtTheNextStart() {
    testsupport::TmpfsMount drive(1024 * 1024);
    if (!drive.Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(drive.Why())));
    testsupport::TempDir dir;
    const std::string folder = dir.MakeDir("choisi");
    const TStart first = NewStart();
    QCOMPARE(first.folder, FUsualFolder);
    QCOMPARE(first.drive, std::string());
    QVERIFY(!first.verify);
    {
        TProgramWindows windows;
        ChooseInDialog(DossierForm, folder);
        ChooseInDialog(DisqueForm, drive.Path());
        TestForm->ActionVerify->trigger();
        // A cancelled dialog changes nothing that is remembered.
        WhenModalShown([](QDialog* dialog) {
            DossierForm->SelectPath("/");
            dialog->reject();
        });
        DossierForm->exec();
    }
    QVERIFY(QFile::exists(FSettingsFile));

    const TStart next = NewStart();
    QCOMPARE(next.folder, folder);
    QCOMPARE(next.drive, drive.Path());
    QVERIFY(next.driveOk);
    QVERIFY(next.verify);
}

void RememberedChoicesTest::goneFolderAndDriveGiveTheUsualStart() {
    std::optional<testsupport::TmpfsMount> drive(std::in_place, 1024 * 1024);
    if (!drive->Mounted()) QSKIP(qPrintable("tmpfs not mounted: " + QString::fromStdString(drive->Why())));
    testsupport::TempDir dir;
    const std::string folder = dir.MakeDir("parti");
    {
        TProgramWindows windows;
        ChooseInDialog(DossierForm, folder);
        ChooseInDialog(DisqueForm, drive->Path());
        TestForm->ActionVerify->trigger();
    }
    std::filesystem::remove(folder);
    drive.reset();

    const TStart next = NewStart();
    QCOMPARE(next.folder, FUsualFolder);
    QCOMPARE(next.drive, std::string());
    QVERIFY(!next.driveOk);
    QVERIFY(next.verify);  // the option does not depend on them
}

void RememberedChoicesTest::unreadableSettingsAreIgnored_data() {
    QTest::addColumn<QByteArray>("contents");  // empty: a folder stands where the file should be
    // Broken, yet readable values in it: none of them is taken.
    QTest::newRow("a broken file") << QByteArray("[dialogs\nlastFolder=/tmp\nlastDrive=/\n\xff\xfe\x00\x01[[[\x80=\n"
                                                 "[freeSpaceTest]\nverifyReadBack=true\n",
                                                 83);
    QTest::newRow("values of the wrong kind")
        << QByteArray("[dialogs]\nlastFolder=/, /tmp\nlastDrive=@Variant(\\0\\0\\0\\x7f)\n"
                      "[freeSpaceTest]\nverifyReadBack=peut-\xc3\xaatre\n");
    QTest::newRow("a folder in its place") << QByteArray();
}

void RememberedChoicesTest::unreadableSettingsAreIgnored() {
    QFETCH(QByteArray, contents);
    QVERIFY(QDir().mkpath(QFileInfo(FSettingsFile).path()));
    if (contents.isEmpty()) {
        QVERIFY(QDir().mkpath(FSettingsFile));
    } else {
        QFile file(FSettingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    const TStart start = NewStart();
    QCOMPARE(start.folder, FUsualFolder);
    QCOMPARE(start.drive, std::string());
    QVERIFY(!start.verify);
    // Choosing still works, and the choice comes back where the file can be written.
    testsupport::TempDir dir;
    {
        TProgramWindows windows;
        ChooseInDialog(DossierForm, dir.Path());
        QCOMPARE(DossierForm->SelectedPath(), dir.Path());
    }
    if (!contents.isEmpty()) QCOMPARE(NewStart().folder, dir.Path());
}

QTEST_MAIN(RememberedChoicesTest)
#include "RememberedChoicesTest.moc"
