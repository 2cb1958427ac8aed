/*
 * Paints one of three bevels, chosen at construction, in the palette's dark and light colours.
 * Mouse events pass through to what lies beneath.
 */
#include "shell/Bevel.h"

#include <QPainter>

TBevel::TBevel(Shape shape, QWidget* parent) : QWidget(parent), FShape(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const int right = width() - 1;
    const int bottom = height() - 1;
    switch (FShape) {
    case Shape::Box:  // lowered: dark above and left, light below and right
        painter.setPen(shadow);
        painter.drawLine(0, 0, right, 0);
        painter.drawLine(0, 0, 0, bottom);
        painter.setPen(light);
        painter.drawLine(0, bottom, right, bottom);
        painter.drawLine(right, 0, right, bottom);
        break;
    case Shape::Frame:  // an engraved double line
        painter.setPen(shadow);
        // A one-pixel outline covers one pixel more than the width it is given: in a widget 281
        // wide, the dark one spans columns 0 to 279 and the light one 1 to 280, the last.
        painter.drawRect(0, 0, right - 1, bottom - 1);
        painter.setPen(light);
        painter.drawRect(1, 1, right - 1, bottom - 1);
        break;
    case Shape::LeftLine:
        painter.setPen(shadow);
        painter.drawLine(0, 0, 0, bottom);
        painter.setPen(light);
        painter.drawLine(1, 0, 1, bottom);
        break;
    }
}
