/*
 * Gives a probed cell's state its colour and its French name, for the map and for the legend
 * beside it. TProbeMap answers CellColour through ProbeStateColour, and the legend's entries call
 * that same function, so the two agree on what a colour means. The palette comes in with each call
 * and no colour is kept here.
 */
#include "capacityprobe/ProbeMap.h"

#include <QPalette>

#include "capacityprobe/ProbeWindowTexts.h"
#include "shell/ActionBarColour.h"
#include "shell/ProgramTexts.h"

namespace {

// The order of the legend's entries. A state missing from this array gets no entry, and no switch
// below would show it.
constexpr TProbeCellState LegendOrder[] = {TProbeCellState::Kept,         TProbeCellState::Overwritten,
                                           TProbeCellState::Lost,         TProbeCellState::Unreadable,
                                           TProbeCellState::NotYetProbed, TProbeCellState::NoPlace};

}  // namespace

QColor ProbeStateColour(TProbeCellState state, const QPalette& palette) {
    const bool light = IsLightPalette(palette);
    switch (state) {
        case TProbeCellState::Kept: return CellShadeColour(TCellShade::Good, palette);
        // This state borrows no shared cell shade: the purple is given twice, the paler one for
        // dark palettes.
        case TProbeCellState::Overwritten: return light ? QColor(0x81, 0x3d, 0x9c) : QColor(0xc0, 0x7c, 0xe8);
        case TProbeCellState::Lost: return CellShadeColour(TCellShade::VerySlow, palette);
        case TProbeCellState::Unreadable: return CellShadeColour(TCellShade::Bad, palette);
        case TProbeCellState::NotYetProbed: return ShadedGround(palette);
        case TProbeCellState::NoPlace: break;
    }
    // Reached by NoPlace, which leaves the switch by its break.
    return palette.color(QPalette::Base);
}

QString ProbeStateName(TProbeCellState state) {
    switch (state) {
        case TProbeCellState::Kept: return Text(texts::PlaceKept);
        case TProbeCellState::Overwritten: return Text(texts::PlaceOverwritten);
        case TProbeCellState::Lost: return Text(texts::PlaceLost);
        case TProbeCellState::Unreadable: return Text(texts::PlaceUnreadable);
        case TProbeCellState::NotYetProbed: return Text(texts::PlaceNotYetProbed);
        case TProbeCellState::NoPlace: break;
    }
    return Text(texts::PlaceNone);
}

TProbeMap::TProbeMap(const TProbeCells& cells, QWidget* parent) : TCellMap(parent), FCells(cells) {
    setAccessibleName(Text(texts::A11yProbeMap));
}

QColor TProbeMap::CellColour(int index, const QPalette& palette) const {
    return ProbeStateColour(FCells.State(index), palette);
}

QWidget* MakeProbeLegend(QWidget* parent) {
    std::vector<TLegendEntry> entries;
    // The state is captured by value, since the loop's variable is gone when the legend asks for
    // the colour.
    for (TProbeCellState state : LegendOrder)
        entries.push_back({ProbeStateName(state), [state](const QPalette& palette) { return ProbeStateColour(state, palette); }});
    QWidget* legend = MakeLegend(entries, Text(texts::A11yProbeLegend), parent);
    legend->setObjectName(QStringLiteral("ProbeLegend"));
    return legend;
}
