#include "shell/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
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

QScreen* ScreenFor(const QPoint& usual) {
    QScreen* screen = QGuiApplication::screenAt(usual);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

void Place(QWidget& window, const QPoint& usual) {
    QScreen* screen = ScreenFor(usual);
    if (screen == nullptr) {
        window.move(usual);
        return;
    }
    window.move(PositionInside(screen->availableGeometry(), FrameSize(window), usual));
}

const char* const ScrollAreaName = "WindowScrollArea";

// The window's controls, at their places, inside a scroll area that fills the window.
QScrollArea* ScrollAreaFor(QWidget& window) {
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QString::fromLatin1(ScrollAreaName));
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;  // not shown yet: the controls moved into it keep their shown or hidden state
    content->setObjectName(QStringLiteral("WindowContent"));
    content->setFixedSize(window.size());
    // In the order they were made: the order of the Tab key and of a screen reader stays.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != scroll && !control->isWindow()) control->setParent(content);
    scroll->setWidget(content);
    scroll->show();
    return scroll;
}

// Where the window's fixed size cannot fit the screen's available area, the
// window takes the size the area allows and its controls scroll.
void ScrollWhereTooLarge(QWidget& window, const QPoint& usual) {
    QScreen* screen = ScreenFor(usual);
    if (screen == nullptr) return;
    const QSize room = screen->availableGeometry().size() - (FrameSize(window) - window.size());
    auto* scroll = window.findChild<QScrollArea*>(QString::fromLatin1(ScrollAreaName), Qt::FindDirectChildrenOnly);
    const QSize content = scroll != nullptr ? scroll->widget()->size() : window.size();
    if (scroll == nullptr) {
        if (content.width() <= room.width() && content.height() <= room.height()) return;
        scroll = ScrollAreaFor(window);
    }
    const int scrollBar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const QSize size = ScrolledSizeInside(room, content, scrollBar);
    window.setFixedSize(size);
    scroll->setGeometry(0, 0, size.width(), size.height());
}

// Places the window again as it is first shown, when its frame may be known.
class TPlaceWhenShown : public QObject {
public:
    TPlaceWhenShown(QWidget& window, const QPoint& usual, bool scroll)
        : QObject(&window), FUsual(usual), FScroll(scroll) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto& window = *static_cast<QWidget*>(watched);
        if (FScroll) ScrollWhereTooLarge(window, FUsual);
        Place(window, FUsual);
        deleteLater();  // once: later the window stays where the user puts it
        return false;
    }

private:
    QPoint FUsual;
    bool FScroll;
};

}  // namespace

QPoint PositionInside(const QRect& area, const QSize& frame, const QPoint& usual) {
    return {Inside(area.x(), area.width(), frame.width(), usual.x()),
            Inside(area.y(), area.height(), frame.height(), usual.y())};
}

QSize ScrolledSizeInside(const QSize& room, const QSize& content, int scrollBar) {
    bool across = content.width() > room.width();   // a scroll bar at the bottom
    bool down = content.height() > room.height();   // a scroll bar at the right
    // Each bar takes room from the other side, which may then have to scroll too.
    down = down || (across && content.height() + scrollBar > room.height());
    across = across || (down && content.width() + scrollBar > room.width());
    if (!across && !down) return content;
    return {std::min(content.width() + (down ? scrollBar : 0), room.width()),
            std::min(content.height() + (across ? scrollBar : 0), room.height())};
}

void PlaceInsideScreen(QWidget& window, const QPoint& usual) {
    Place(window, usual);
    new TPlaceWhenShown(window, usual, false);  // owned by the window
}

void KeepWithinScreen(QWidget& window, const QPoint& usual) {
    ScrollWhereTooLarge(window, usual);
    Place(window, usual);
    new TPlaceWhenShown(window, usual, true);  // owned by the window
}
