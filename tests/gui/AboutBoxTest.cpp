// The Help menu and its About box: what the box says, that it opens without
// holding the program, and the program's icon at every size it ships in.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QtTest>

#include "GuiTestSupport.h"
#include "ProgramVersion.h"
#include "shell/AboutBox.h"

class AboutBoxTest : public QObject {
    Q_OBJECT
private slots:
    void helpMenuOpensTheBox();
    void boxTellsVersionLicenceAndQt();
    void programIconHasEverySize();
};

namespace {

QAction* AboutAction(TTestForm& form) {
    const QList<QAction*> menus = form.ActionMainMenuBar->actions();
    if (menus.size() != 3 || menus[2]->text() != QStringLiteral("&Aide")) return nullptr;  // the last menu
    const QList<QAction*> items = menus[2]->menu()->actions();
    return items.size() == 1 ? items[0] : nullptr;
}

// Pictures compared as a pixmap keeps them, premultiplied, so that the
// rounding of semi-transparent edges does not count.
QImage Premultiplied(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage PremultipliedImage(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void AboutBoxTest::helpMenuOpensTheBox() {
    MainWindowFixture fixture;
    TTestForm& form = fixture.Form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QAction* about = AboutAction(form);
    QVERIFY(about != nullptr);
    QCOMPARE(about->text(), QStringLiteral("À &propos de Test de disque dur"));
    // Not one of the test commands, which are turned off while a test runs.
    QVERIFY(!form.ActionManager->actions().contains(about));

    // Triggering returns at once, with the box shown over the window.
    about->trigger();
    QPointer<QMessageBox> box = form.findChild<QMessageBox*>(QStringLiteral("AboutBox"));
    QVERIFY(box != nullptr);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->windowTitle(), QStringLiteral("À propos de Test de disque dur"));

    // Closed, it goes away.
    box->accept();
    QTRY_VERIFY(box.isNull());
}

void AboutBoxTest::boxTellsVersionLicenceAndQt() {
    QWidget parent;
    QPointer<QMessageBox> box = OpenAboutBox(&parent);
    QVERIFY(box != nullptr);
    const QString version = QString::fromUtf8(ProgramVersion.data(), ProgramVersion.size());
    QCOMPARE(box->text(), QStringLiteral("Test de disque dur, version %1").arg(version));
    const QStringList details = box->informativeText().split(QStringLiteral("\n\n"));
    QCOMPARE(details.size(), 3);
    QCOMPARE(details[0], QStringLiteral("Vérifie qu'un disque, une clé USB ou une carte mémoire est encore fiable."));
    QVERIFY2(details[1].contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(details[1]));
    QCOMPARE(details[2], QStringLiteral("Utilise Qt %1").arg(QString::fromLatin1(qVersion())));
    QCOMPARE(box->iconPixmap().size(), QSize(64, 64));
    QCOMPARE(Premultiplied(box->iconPixmap()), PremultipliedImage(QStringLiteral(":/icons/hicolor/64x64/apps/disktest.png")));
    box->accept();
}

void AboutBoxTest::programIconHasEverySize() {
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QImage shipped = PremultipliedImage(QStringLiteral(":/icons/hicolor/%1x%1/apps/disktest.png").arg(size));
        QVERIFY2(!shipped.isNull(), qPrintable(QString::number(size)));
        QVERIFY2(Premultiplied(icon.pixmap(size)) == shipped, qPrintable(QString::number(size)));
    }
}

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
