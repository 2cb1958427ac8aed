// The capacity probe's window on Windows when the user may not use the
// device: the real program runs as a child started elevated (Wine's users are
// administrators, so there it simply starts), its JSON lines through a pipe
// the window made. The devices are image files: a seam says that they are
// refused, so that the elevated path is taken. A stop closes the pipe: the
// child's next write fails, it puts the content back and ends.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "capacityprobe/ProbeWindow.h"
#include "platform/ReadAccess.h"
#include "platform/win32/Win32.h"
#include "surfacescan/DeviceRunner.h"

namespace {

constexpr qint64 MiB = 1048576;

// disktest.exe, beside the test programs' folder.
QString Program() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(DISKTEST_PROGRAM_FROM_TESTS)); }

platform::TReadAccess Refused(const std::string&) { return platform::TReadAccess::AccessDenied; }

bool ProcessGone(qint64 pid) {
    const platform::win32::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    return pid > 0 && (!process.Valid() || ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0);
}

QByteArray Hash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

}  // namespace

class ProbeElevationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theElevatedChildProbesTheImage_data();
    void theElevatedChildProbesTheImage();
};

void ProbeElevationTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(QFile::exists(Program()), qPrintable(Program()));
}

void ProbeElevationTest::theElevatedChildProbesTheImage_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("to its end") << false;
    QTest::newRow("Échap: the pipe closes, the child restores") << true;
}

void ProbeElevationTest::theElevatedChildProbesTheImage() {
    QFETCH(bool, stop);
    QTemporaryDir folder;
    const QString journals = QDir::toNativeSeparators(folder.filePath(QStringLiteral("journaux")));
    QVERIFY(QDir().mkpath(journals));
    qputenv("DISKTEST_JOURNAL_DIR", journals.toLocal8Bit());
    const QString image = QDir::toNativeSeparators(folder.filePath(QStringLiteral("carte de test.img")));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(MiB, Qt::Uninitialized);
        for (qint64 mib = 0; mib < 128; ++mib) {
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + mib * 7 + i / 4093) & 0xFF);
            QCOMPARE(file.write(bytes), bytes.size());
        }
    }
    const QByteArray before = Hash(image);
    TProbeWindow window(TProbeWindow::TMode::Probe, image, QString(), Program(), nullptr);
    window.Runner()->SetReadAccessCheck(Refused);
    if (stop) {
        connect(window.Runner(), &TDeviceRunner::Line, this, [&](const QByteArray& line) {
            if (line.contains("\"test_started\"")) QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
        });
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Start();
    QVERIFY(window.Runner()->Elevated());
    const qint64 pid = window.Runner()->ChildProcessId();
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Running(), 120000);
    QVERIFY(ProcessGone(pid));
    QVERIFY2(window.Journal().startsWith(journals), qPrintable(window.Journal()));  // the child was told the folder
    if (stop) {
        QCOMPARE(window.SummaryLabel->text(),
                 QStringLiteral("Sonde de capacité : arrêtée — le contenu d'origine de %1 a été remis en place (son journal est effacé).")
                     .arg(image));
    } else {
        QVERIFY2(window.SummaryLabel->text().startsWith(QStringLiteral("Sonde de capacité : authentique — ")),
                 qPrintable(window.SummaryLabel->text()));
        QVERIFY(window.ResultIcon->accessibleDescription().startsWith(QStringLiteral("Réussi — ")));
    }
    QVERIFY2(Hash(image) == before, "the image was not put back as it was");
    QCOMPARE(QDir(journals).entryList(QDir::Files), QStringList());
    qunsetenv("DISKTEST_JOURNAL_DIR");
}

QTEST_MAIN(ProbeElevationTest)
#include "ProbeElevationTest.moc"
