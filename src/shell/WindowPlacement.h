#pragma once
// Where a window of fixed size opens: at its usual place when it fits there,
// otherwise moved just enough to lie inside the screen's available area (a
// large scale or a large font makes the window larger than its place allows).
// Along a side where the area is smaller than the window, the window opens at
// the area's edge, so that its title bar and its menu stay in reach.
class QPoint;
class QRect;
class QSize;
class QWidget;

// The top-left corner of a frame of `frame` size, as near `usual` as `area` allows.
QPoint PositionInside(const QRect& area, const QSize& frame, const QPoint& usual);

// Moves `window`, at its size, to that corner on the screen that holds `usual`,
// and again as it is first shown, when its frame may be known.
void PlaceInsideScreen(QWidget& window, const QPoint& usual);
