#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

QString QtTranslationsFolder() {
#ifdef Q_OS_WIN
    // A Qt deployed beside the program has no fixed place of its own to look in.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

}  // namespace

bool TranslateQtTexts(QCoreApplication& application) {
    auto translator = std::make_unique<QTranslator>(&application);
    // The system's languages in order of preference, e.g. qtbase_fr_FR.qm, then qtbase_fr.qm.
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), QtTranslationsFolder()))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    translator.release();  // the application owns it
    return true;
}
