#pragma once
// Lets the user select several lines of a list and copy them: Ctrl+C and the
// list's context menu put the selected lines, in the list's order, on the clipboard.
#include <QString>

class QAction;
class QListWidget;

// Returns the copy action it adds to the list, enabled while a line is selected.
QAction* MakeLinesCopyable(QListWidget* list);

// The selected lines of `list`, in its order, one a line.
QString SelectedLines(const QListWidget* list);
