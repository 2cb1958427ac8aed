/*
 * Tells light from dark by comparing the window's and text's lightness.
 */
#include "widgets/Palette.h"

#include <QPalette>

bool IsLightPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() > palette.color(QPalette::WindowText).lightness();
}
