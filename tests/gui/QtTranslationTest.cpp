// Qt's own dialogs in French on a French desktop: start-up installs Qt's
// translation, and the report's save dialog (Qt's file dialog) then reads
// French, where it read English before.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "shell/QtTranslations.h"

namespace {

// What a user reads on Qt's save dialog, access letters left out.
struct TSaveDialogTexts {
    QString Save, Cancel, LookIn, FileName;
};

TSaveDialogTexts SaveDialogTexts() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the one a desktop without its own shows
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QPushButton* save = buttons != nullptr ? buttons->button(QDialogButtonBox::Save) : nullptr;
    QPushButton* cancel = buttons != nullptr ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    if (save == nullptr || cancel == nullptr || lookIn == nullptr || fileName == nullptr) return {};
    auto plain = [](const QString& text) { return QString(text).remove(QLatin1Char('&')); };
    return {plain(save->text()), plain(cancel->text()), plain(lookIn->text()), plain(fileName->text())};
}

}  // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT
private slots:
    void saveDialogReadsFrenchOnceStartUpTranslated();
};

void QtTranslationTest::saveDialogReadsFrenchOnceStartUpTranslated() {
    QCOMPARE(QLocale::system().language(), QLocale::French);

    const TSaveDialogTexts before = SaveDialogTexts();
    QCOMPARE(before.Save, QStringLiteral("Save"));
    QCOMPARE(before.Cancel, QStringLiteral("Cancel"));

    QVERIFY(TranslateQtTexts(*qApp));
    const TSaveDialogTexts after = SaveDialogTexts();
    QCOMPARE(after.Save, QStringLiteral("Enregistrer"));
    QCOMPARE(after.Cancel, QStringLiteral("Annuler"));
    QCOMPARE(after.LookIn, QStringLiteral("Voir dans :"));
    QCOMPARE(after.FileName, QStringLiteral("Nom de fichier :"));
}

int main(int argc, char* argv[]) {
    // A French desktop session: the language comes from LANG alone.
    qputenv("LANG", "fr_FR.UTF-8");
    for (const char* overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(overriding);
    QApplication application(argc, argv);
    QtTranslationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QtTranslationTest.moc"
