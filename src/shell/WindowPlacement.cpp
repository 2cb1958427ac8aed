#include "shell/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// Along one side: `usual` pulled back so that the window ends inside the area,
// and never before the area's start.
int Inside(int start, int length, int size, int usual) { return std::max(start, std::min(usual, start + length - size)); }

// The size of the window with its frame. Until the desktop has framed it, a
// title bar of the style's height stands in for the frame, so that a window
// that has to move leaves room for it.
QSize FrameSize(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    if (!frame.isNull()) return window.size().grownBy(frame);
    return window.size() + QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
}

void Place(QWidget& window, const QPoint& usual) {
    QScreen* screen = QGuiApplication::screenAt(usual);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.move(usual);
        return;
    }
    window.move(PositionInside(screen->availableGeometry(), FrameSize(window), usual));
}

// Places the window again as it is first shown, when its frame may be known.
class TPlaceWhenShown : public QObject {
public:
    TPlaceWhenShown(QWidget& window, const QPoint& usual) : QObject(&window), FUsual(usual) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        Place(*static_cast<QWidget*>(watched), FUsual);
        deleteLater();  // once: later the window stays where the user puts it
        return false;
    }

private:
    QPoint FUsual;
};

}  // namespace

QPoint PositionInside(const QRect& area, const QSize& frame, const QPoint& usual) {
    return {Inside(area.x(), area.width(), frame.width(), usual.x()),
            Inside(area.y(), area.height(), frame.height(), usual.y())};
}

void PlaceInsideScreen(QWidget& window, const QPoint& usual) {
    Place(window, usual);
    new TPlaceWhenShown(window, usual);  // owned by the window
}
