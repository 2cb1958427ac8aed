#pragma once
// The ground of the menu bar and of the tool bar. On a light desktop they keep
// their own warm light colour; on a dark one they take the desktop's colours,
// since a light ground under the dark theme's light texts would hide them. They
// follow the desktop when its colours change while the program runs.
#include <QColor>

class QPalette;
class QWidget;

inline const QColor ActionBarColour(247, 246, 238);

// Light: dark texts on a light ground, where the bars' own colour keeps them legible.
bool IsLightPalette(const QPalette& palette);

// Colours `bar` for the application's palette now and whenever it changes.
void ColourActionBar(QWidget* bar);
