#pragma once
// The "À propos" box: the program's name and version, what it does, its
// licence and the Qt it runs on, beside the program's icon.
#include <QIcon>

class QMessageBox;
class QWidget;

// The program's icon at every size it ships in (16 to 256 pixels), from the
// program's resources: the same pictures as in share/icons/hicolor, also when
// the program runs from its build folder or the platform has no icon theme.
QIcon ProgramIcon();

// Opens the box over `parent` and returns at once: a test under way goes on
// while the box is shown. The box deletes itself when closed.
QMessageBox* OpenAboutBox(QWidget* parent);
