#pragma once
// What a window folder asks of the desktop's colours.
class QPalette;

// Light: dark texts on a light ground.
bool IsLightPalette(const QPalette& palette);
