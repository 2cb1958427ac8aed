#include "shell/ActionBarColour.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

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
        if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) &&
            DesktopIsLight() != FLight)
            Apply();  // its own change of palette comes back here, with nothing left to do
        return false;
    }

private:
    // The application's palette decides: the parent's may not yet have taken
    // in a change that reaches every widget in turn.
    bool DesktopIsLight() const { return IsLightPalette(QApplication::palette(FBar)); }

    void Apply() {
        FLight = DesktopIsLight();
        if (!FLight) {
            FBar->setPalette(QPalette());  // the desktop's own colours, followed as they change
            return;
        }
        QPalette palette;  // only the ground is set; every other colour stays the desktop's
        palette.setColor(QPalette::Window, ActionBarColour);
        palette.setColor(QPalette::Button, ActionBarColour);
        FBar->setPalette(palette);
    }

    QWidget* FBar;
    bool FLight = false;
};

}  // namespace

bool IsLightPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() > palette.color(QPalette::WindowText).lightness();
}

void ColourActionBar(QWidget* bar) {
    new TBarColour(bar);  // owned by the bar
    bar->setAutoFillBackground(true);
}
