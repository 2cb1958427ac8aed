/*
 * Paints the result images and the program's icon in code, so no image file is loaded. Each
 * picture starts as a transparent pixmap and is drawn with anti-aliasing; the list paints its two
 * once, when built, and Draw copies from them. The tick helper serves both the list and the icon.
 */
#include "shell/ImageList.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A new QPixmap holds undefined pixels until it is filled.
QPixmap BlankImage(int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    return image;
}

void DrawCross(QPainter& painter) {
    painter.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

// A tick inside a box of 16 x 16 units, moved by `origin` and scaled by `scale`.
void DrawTick(QPainter& painter, QPointF origin, qreal scale) {
    QPainterPath tick;
    tick.moveTo(origin + QPointF(2.5, 8.5) * scale);
    tick.lineTo(origin + QPointF(6.0, 12.0) * scale);
    tick.lineTo(origin + QPointF(13.5, 3.5) * scale);
    // The wide dark stroke goes first: the bright one, half as wide, then leaves an edge of (4 -
    // 2) / 2 = 1 unit on either side.
    painter.strokePath(tick, QPen(QColor(0, 64, 0), 4.0 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(tick, QPen(QColor(0, 200, 0), 2.0 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace

TImageList::TImageList() {
    FImages[0] = BlankImage(ImageSize);
    {
        QPainter painter(&FImages[0]);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawCross(painter);
    }
    FImages[1] = BlankImage(ImageSize);
    {
        QPainter painter(&FImages[1]);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawTick(painter, QPointF(0, 0), 1.0);
    }
}

void TImageList::Draw(QPixmap& target, int index) const {
    if (target.size() != QSize(ImageSize, ImageSize)) target = QPixmap(ImageSize, ImageSize);
    // drawPixmap blends, so without this a former image would show through the transparent ground.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // An index other than 0 or 1 raises std::out_of_range here, with the target already cleared.
    painter.drawPixmap(0, 0, Image(index));
}

QPixmap DrawApplicationIcon() {
    QPixmap icon = BlankImage(32);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drive's case and its platter.
    painter.setPen(QPen(QColor(64, 64, 64), 1.0));
    painter.setBrush(QColor(128, 128, 128));
    painter.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 3, 3);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawEllipse(QRectF(6.5, 7.5, 17, 17));
    painter.setBrush(QColor(64, 64, 64));
    painter.drawEllipse(QRectF(13.5, 14.5, 3, 3));
    // Drawn last, to lie over the platter; its lowest point lands at (14 + 6, 14 + 12) = (20, 26).
    DrawTick(painter, QPointF(14, 14), 1.0);
    return icon;
}
