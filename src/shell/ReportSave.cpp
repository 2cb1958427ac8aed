/*
 * Offers a place for a report and writes it there: the path offered is built from the user's
 * folders, the dialog may change it, and a failed save comes back as a message instead of an
 * exception.
 */
#include "shell/ReportSave.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "platform/Exception.h"
#include "platform/FileSave.h"
#include "shell/ProgramTexts.h"

QString DefaultReportPath(const std::string& fileName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that does not exist, so that case falls back to home
    // too.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(Text(fileName));
}

QString AskReportPath(QWidget* parent, const std::string& fileName) {
    return QFileDialog::getSaveFileName(parent, Text(texts::ReportDialogCaption), DefaultReportPath(fileName),
                                        Text(texts::ReportFilter));
}

std::string SaveReportFile(const QString& path, std::string_view text) {
    try {
        platform::SaveWholeFile(QDir::toNativeSeparators(path).toStdString(), text);
        return {};
    } catch (const platform::Exception& error) {
        return platform::FormatText(texts::ReportNotSaved, {error.Message()});
    }
}
