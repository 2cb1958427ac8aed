#include "shell/ActionBarColour.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace {

// The tool bar's button for the commands that do not fit ("››"): Qt's own
// picture of it is a mid grey, all but invisible on a dark ground. Drawn here
// in the bar's text colour, it stands out under every theme as the captions do.
QPixmap ChevronPicture(const QColor& colour, qreal pixelRatio) {
    const QSize size(8, 12);
    QPixmap picture(size * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const qreal left : {1.0, 5.0}) {
        QPainterPath chevron;
        chevron.moveTo(left - 1, 2);
        chevron.lineTo(left + 2, 6);
        chevron.lineTo(left - 1, 10);
        painter.drawPath(chevron);
    }
    return picture;
}

// Sharp at the usual scales and at the screen's own.
QIcon ChevronIcon(const QColor& colour, qreal screenRatio) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0, screenRatio}) icon.addPixmap(ChevronPicture(colour, ratio));
    return icon;
}

void ColourChevron(QWidget* bar) {
    if (qobject_cast<QToolBar*>(bar) == nullptr) return;
    auto* chevron = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    if (chevron == nullptr) return;
    chevron->setIcon(ChevronIcon(bar->palette().color(QPalette::ButtonText), bar->devicePixelRatioF()));
}

// Colours the bar for the desktop's colours, then again whenever they turn
// from light to dark or back (a theme switched while the program runs): the
// change reaches the bar as a change of its own palette.
class TBarColour : public QObject {
public:
    explicit TBarColour(QWidget* bar) : QObject(bar), FBar(bar) {
        Apply();
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::PaletteChange && type != QEvent::ApplicationPaletteChange) return false;
        if (DesktopIsLight() != FLight)
            Apply();  // its own change of palette comes back here, with nothing left to do
        else
            ColourChevron(FBar);  // the same kind of colours, its text's maybe another
        return false;
    }

private:
    // The application's palette decides: the parent's may not yet have taken
    // in a change that reaches every widget in turn.
    bool DesktopIsLight() const { return IsLightPalette(QApplication::palette(FBar)); }

    void Apply() {
        FLight = DesktopIsLight();
        QPalette palette;  // the desktop's own colours, followed as they change
        if (FLight) {  // only the ground is set; every other colour stays the desktop's
            palette.setColor(QPalette::Window, ActionBarColour);
            palette.setColor(QPalette::Button, ActionBarColour);
        }
        FBar->setPalette(palette);
        ColourChevron(FBar);
    }

    QWidget* FBar;
    bool FLight = false;
};

}  // namespace

void ColourActionBar(QWidget* bar) {
    new TBarColour(bar);  // owned by the bar
    bar->setAutoFillBackground(true);
}
