#pragma once
// Where a window offers to save its report, and the saving itself: the
// main window's and the device windows' reports go the same way.
#include <QString>
#include <string>
#include <string_view>

class QWidget;

// The user's documents folder (else the home folder) with `fileName` in it.
QString DefaultReportPath(const std::string& fileName);

// Asks where to save the report, offering DefaultReportPath(fileName); empty when the user cancels.
QString AskReportPath(QWidget* parent, const std::string& fileName);

// Saves `text` as `path` (whole or not at all); "" or the message that says why it was not saved.
std::string SaveReportFile(const QString& path, std::string_view text);
