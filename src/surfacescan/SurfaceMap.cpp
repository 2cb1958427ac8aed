#include "surfacescan/SurfaceMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "shell/ActionBarColour.h"
#include "shell/ProgramTexts.h"
#include "surfacescan/SurfaceTexts.h"

namespace {

constexpr int Gap = 1;  // between two cells, in the ground's colour
constexpr TRegionState LegendOrder[] = {TRegionState::Normal,     TRegionState::Slow,    TRegionState::VerySlow,
                                        TRegionState::Unreadable, TRegionState::NotRead, TRegionState::NotYetRead};

// A square of a state's colour, painted from the palette of the moment, so
// that it follows a theme changed while the window is open.
class TSwatch : public QWidget {
public:
    TSwatch(TRegionState state, QWidget* parent) : QWidget(parent), FState(state) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), SurfaceStateColour(FState, palette()));
    }

private:
    TRegionState FState;
};

}  // namespace

QColor SurfaceStateColour(TRegionState state, const QPalette& palette) {
    const bool light = IsLightPalette(palette);
    switch (state) {
        case TRegionState::Normal: return light ? QColor(0x2e, 0x9e, 0x44) : QColor(0x4c, 0xc3, 0x62);
        case TRegionState::Slow: return light ? QColor(0xe5, 0xc0, 0x00) : QColor(0xf2, 0xd3, 0x3c);
        case TRegionState::VerySlow: return light ? QColor(0xe0, 0x6c, 0x00) : QColor(0xff, 0x8c, 0x1a);
        case TRegionState::Unreadable: return light ? QColor(0xc0, 0x1c, 0x28) : QColor(0xff, 0x4d, 0x4d);
        case TRegionState::NotRead: return light ? QColor(0x5e, 0x5c, 0x64) : QColor(0x9a, 0x99, 0x96);
        case TRegionState::NotYetRead: break;
    }
    // Not yet read: the ground, a shade towards the text, so the empty map still shows its cells (a dark
    // theme's ground may be black, which no lighter() changes).
    const QColor base = palette.color(QPalette::Base).toRgb();
    const QColor text = palette.color(QPalette::Text).toRgb();
    const auto mix = [](int from, int to) { return from + (to - from) * 18 / 100; };
    return {mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue())};
}

QString SurfaceStateName(TRegionState state) {
    switch (state) {
        case TRegionState::Normal: return Text(texts::StateNormal);
        case TRegionState::Slow: return Text(texts::StateSlow);
        case TRegionState::VerySlow: return Text(texts::StateVerySlow);
        case TRegionState::Unreadable: return Text(texts::StateUnreadable);
        case TRegionState::NotRead: return Text(texts::StateNotRead);
        case TRegionState::NotYetRead: break;
    }
    return Text(texts::StateNotYetRead);
}

TSurfaceMap::TSurfaceMap(const TSurfaceCells& cells, QWidget* parent) : QWidget(parent), FCells(cells) {
    setAccessibleName(Text(texts::A11ySurfaceMap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The largest square side that fits every cell in the widget.
int TSurfaceMap::Side() const {
    const int count = std::max(FCells.Count(), 1);
    int side = static_cast<int>(std::sqrt(double(width()) * height() / count));
    while (side > 2) {
        const int columns = std::max(width() / side, 1);
        if ((count + columns - 1) / columns * side <= height()) break;
        --side;
    }
    return std::max(side, 2);
}

int TSurfaceMap::Columns() const { return std::max(width() / Side(), 1); }

QRect TSurfaceMap::CellRect(int index) const {
    const int side = Side();
    const int columns = Columns();
    return {index % columns * side, index / columns * side, side - Gap, side - Gap};
}

void TSurfaceMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    for (int cell = 0; cell < FCells.Count(); ++cell)
        painter.fillRect(CellRect(cell), SurfaceStateColour(FCells.State(cell), colours));
}

QWidget* MakeSurfaceLegend(QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("SurfaceLegend"));
    legend->setAccessibleName(Text(texts::A11ySurfaceLegend));
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    for (TRegionState state : LegendOrder) {
        auto* swatch = new TSwatch(state, legend);
        auto* name = new QLabel(SurfaceStateName(state), legend);
        name->setObjectName(QStringLiteral("LegendName"));
        layout->addWidget(swatch);
        layout->addWidget(name);
        layout->addSpacing(8);
    }
    layout->addStretch(1);
    return legend;
}
