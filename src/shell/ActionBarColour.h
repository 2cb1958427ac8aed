#pragma once
// The ground of the menu bar and of the tool bar. On a light desktop they keep
// their own warm light colour; on a dark one they take the desktop's colours,
// since a light ground under the dark theme's light texts would hide them. They
// follow the desktop when its colours change while the program runs.
#include <QColor>

#include "widgets/Palette.h"

class QPalette;
class QWidget;

inline const QColor ActionBarColour(247, 246, 238);

// Light palettes (widgets/Palette.h) keep the bars' own colour, which keeps dark texts legible.

// Colours `bar` for the application's palette now and whenever it changes.
void ColourActionBar(QWidget* bar);
