/*
 * Keeps the user's choices as strings in an INI file named after the program. Reads go through one
 * checked helper that turns whatever it cannot use into an empty string, which callers take as
 * nothing remembered. NameTheProgram must run before a TProgramSettings is made, because the
 * constructor takes the file's name from the application's.
 */
#include "shell/ProgramSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "ProgramVersion.h"

namespace {

// The part before the slash becomes the INI section. Renaming a key loses the choice saved under
// the old one.
constexpr const char* LastFolderKey = "dialogs/lastFolder";
constexpr const char* LastDriveKey = "dialogs/lastDrive";
constexpr const char* VerifyKey = "freeSpaceTest/verifyReadBack";

}  // namespace

void NameTheProgram() {
    const QString name = QString::fromUtf8(ProgramName.data(), static_cast<qsizetype>(ProgramName.size()));
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
    // A Wayland compositor finds the menu entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(
        QString::fromUtf8(ProgramDesktopId.data(), static_cast<qsizetype>(ProgramDesktopId.size())));
}

TProgramSettings::TProgramSettings()
    : FSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                QCoreApplication::applicationName()) {}

std::string TProgramSettings::Text(const char* key) const {
    // A file that could not be read or parsed is ignored as a whole.
    if (FSettings.status() != QSettings::NoError) return {};
    const QVariant value = FSettings.value(QLatin1String(key));
    // A missing key gives an invalid value, and an unquoted comma in a hand-edited line gives a
    // string list; both end up as an empty string.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

std::string TProgramSettings::LastFolder() const { return Text(LastFolderKey); }

void TProgramSettings::SetLastFolder(const std::string& folder) {
    FSettings.setValue(QLatin1String(LastFolderKey), QString::fromStdString(folder));
}

std::string TProgramSettings::LastDrive() const { return Text(LastDriveKey); }

void TProgramSettings::SetLastDrive(const std::string& drive) {
    FSettings.setValue(QLatin1String(LastDriveKey), QString::fromStdString(drive));
}

// Only the exact word counts: "1" or "TRUE" reads as false.
bool TProgramSettings::VerifyReadBack() const { return Text(VerifyKey) == "true"; }

void TProgramSettings::SetVerifyReadBack(bool verify) {
    // Stored as a word, not a bool: Text() accepts strings only, and a bool set here could come
    // back from FSettings as a bool.
    FSettings.setValue(QLatin1String(VerifyKey), verify ? QStringLiteral("true") : QStringLiteral("false"));
}
