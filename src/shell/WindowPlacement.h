#pragma once
// Where a window of fixed size opens: at its usual place when it fits there,
// otherwise moved just enough to lie inside the screen's available area (a
// large scale or a large font makes the window larger than its place allows).
// Along a side where the area is smaller than the window, the window opens at
// the area's edge, so that its title bar and its menu stay in reach.
//
// A window whose fixed size cannot fit the area at all (QT_SCALE_FACTOR=2 on a
// small screen) would still run off it, its lower part out of reach: its
// content then moves into a scroll area, and the window takes the size the
// area allows. Wherever the window fits it keeps its fixed size and layout.
class QPoint;
class QRect;
class QSize;
class QWidget;

// The top-left corner of a frame of `frame` size, as near `usual` as `area` allows.
QPoint PositionInside(const QRect& area, const QSize& frame, const QPoint& usual);

// The client size of a window whose `content` cannot fit `room` (the area less
// the frame): as much of the room as the content needs, with the thickness of a
// scroll bar (`scrollBar`) added along each side that scrolls. `content` itself
// where it fits.
QSize ScrolledSizeInside(const QSize& room, const QSize& content, int scrollBar);

// Moves `window`, at its size, to that corner on the screen that holds `usual`,
// and again as it is first shown, when its frame may be known.
void PlaceInsideScreen(QWidget& window, const QPoint& usual);

// As PlaceInsideScreen, for a window of fixed size whose controls are all made:
// where it cannot fit the area, its controls go into a scroll area first.
void KeepWithinScreen(QWidget& window, const QPoint& usual);
