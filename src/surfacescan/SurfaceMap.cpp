/*
 * Gives each region state its colour and its name, and builds the map and the legend from them.
 * Both take their colours from SurfaceStateColour, so a swatch matches its cells under the same
 * palette. The map keeps no states itself: it asks the cell model again for each colour.
 */
#include "surfacescan/SurfaceMap.h"

#include <QPalette>

#include "shell/ProgramTexts.h"
#include "surfacescan/SurfaceTexts.h"

namespace {

// The order shown to the user, not the enum's ranking: Unreadable comes before NotRead here. A
// state left out of this list would have no swatch.
constexpr TRegionState LegendOrder[] = {TRegionState::Normal,     TRegionState::Slow,    TRegionState::VerySlow,
                                        TRegionState::Unreadable, TRegionState::NotRead, TRegionState::NotYetRead};

}  // namespace

QColor SurfaceStateColour(TRegionState state, const QPalette& palette) {
    switch (state) {
        case TRegionState::Normal: return CellShadeColour(TCellShade::Good, palette);
        case TRegionState::Slow: return CellShadeColour(TCellShade::Slow, palette);
        case TRegionState::VerySlow: return CellShadeColour(TCellShade::VerySlow, palette);
        case TRegionState::Unreadable: return CellShadeColour(TCellShade::Bad, palette);
        case TRegionState::NotRead: return CellShadeColour(TCellShade::Skipped, palette);
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enum.
        case TRegionState::NotYetRead: break;
    }
    return ShadedGround(palette);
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

// Keeps a reference to the cells, not a copy, so they must outlive the map.
TSurfaceMap::TSurfaceMap(const TSurfaceCells& cells, QWidget* parent) : TCellMap(parent), FCells(cells) {
    setAccessibleName(Text(texts::A11ySurfaceMap));
}

// The index must be below CellCount, as State does not check it.
QColor TSurfaceMap::CellColour(int index, const QPalette& palette) const {
    return SurfaceStateColour(FCells.State(index), palette);
}

QWidget* MakeSurfaceLegend(QWidget* parent) {
    std::vector<TLegendEntry> entries;
    // Each entry holds a function instead of a fixed colour, so the colour can follow the palette
    // it is called with. The state is captured by value because the loop variable ends with its
    // turn.
    for (TRegionState state : LegendOrder)
        entries.push_back({SurfaceStateName(state), [state](const QPalette& palette) { return SurfaceStateColour(state, palette); }});
    QWidget* legend = MakeLegend(entries, Text(texts::A11ySurfaceLegend), parent);
    legend->setObjectName(QStringLiteral("SurfaceLegend"));
    return legend;
}
