/*
 * Paints a device as a grid of square cells and builds the legend that goes with it. A subclass
 * supplies the number of cells and the colour of each; the geometry is worked out from that number
 * and the widget's current size. Side gives the square, Columns and CellRect derive from it, and
 * paintEvent fills the ground and then the cells. Colours are asked for with the palette at paint
 * time.
 */
#include "devicetools/CellMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "widgets/Palette.h"

namespace {

constexpr int Gap = 1;  // between two cells, in the ground's colour

// A square of a state's colour, painted from the palette of the moment.
class TSwatch : public QWidget {
public:
    TSwatch(std::function<QColor(const QPalette&)> colour, QWidget* parent) : QWidget(parent), FColour(std::move(colour)) {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FColour(palette())); }

private:
    std::function<QColor(const QPalette&)> FColour;
};

}  // namespace

TCellMap::TCellMap(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

// The largest square side that fits every cell in the widget.
int TCellMap::Side() const {
    // An empty map counts as one cell, so the division below never meets zero.
    const int count = std::max(CellCount(), 1);
    // Multiplied as double, since width times height could overflow an int.
    int side = static_cast<int>(std::sqrt(double(width()) * height() / count));
    while (side > 2) {
        const int columns = std::max(width() / side, 1);
        if ((count + columns - 1) / columns * side <= height()) break;
        --side;
    }
    // Below 2 the gap would leave nothing of a cell to paint; with too many cells the last rows
    // fall past the bottom edge instead.
    return std::max(side, 2);
}

int TCellMap::Columns() const { return std::max(width() / Side(), 1); }

QRect TCellMap::CellRect(int index) const {
    const int side = Side();
    const int columns = Columns();
    // Row by row from the top left: with side 24 and 13 columns, cell 14 is at (24, 24), 23 pixels
    // wide and high.
    return {index % columns * side, index / columns * side, side - Gap, side - Gap};
}

void TCellMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    // The ground goes first, as the gaps between cells are simply where it shows through.
    painter.fillRect(rect(), colours.color(QPalette::Base));
    const int count = CellCount();
    for (int cell = 0; cell < count; ++cell) painter.fillRect(CellRect(cell), CellColour(cell, colours));
}

QColor ShadedGround(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base).toRgb();
    const QColor text = palette.color(QPalette::Text).toRgb();
    // Moves 18 % of the way in whole numbers, in either direction: 255 towards 0 gives 210, 0
    // towards 255 gives 45.
    const auto mix = [](int from, int to) { return from + (to - from) * 18 / 100; };
    return {mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue())};
}

QWidget* MakeLegend(const std::vector<TLegendEntry>& entries, const QString& accessibleName, QWidget* parent) {
    // The parent owns the legend, which owns its swatches and labels; the caller deletes nothing.
    auto* legend = new QWidget(parent);
    legend->setAccessibleName(accessibleName);
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const TLegendEntry& entry : entries) {
        auto* swatch = new TSwatch(entry.colour, legend);
        auto* name = new QLabel(entry.name, legend);
        name->setObjectName(QStringLiteral("LegendName"));
        layout->addWidget(swatch);
        layout->addWidget(name);
        layout->addSpacing(8);
    }
    layout->addStretch(1);
    return legend;
}

QColor CellShadeColour(TCellShade shade, const QPalette& palette) {
    const bool light = IsLightPalette(palette);
    switch (shade) {
        case TCellShade::Good: return light ? QColor(0x2e, 0x9e, 0x44) : QColor(0x4c, 0xc3, 0x62);
        case TCellShade::Slow: return light ? QColor(0xe5, 0xc0, 0x00) : QColor(0xf2, 0xd3, 0x3c);
        case TCellShade::VerySlow: return light ? QColor(0xe0, 0x6c, 0x00) : QColor(0xff, 0x8c, 0x1a);
        case TCellShade::Bad: return light ? QColor(0xc0, 0x1c, 0x28) : QColor(0xff, 0x4d, 0x4d);
        // Leaves the switch for the grey below.
        case TCellShade::Skipped: break;
    }
    return light ? QColor(0x5e, 0x5c, 0x64) : QColor(0x9a, 0x99, 0x96);
}
