#include "surfacescan/SurfaceMap.h"

#include <QPalette>

#include "shell/ActionBarColour.h"
#include "shell/ProgramTexts.h"
#include "surfacescan/SurfaceTexts.h"

namespace {

constexpr TRegionState LegendOrder[] = {TRegionState::Normal,     TRegionState::Slow,    TRegionState::VerySlow,
                                        TRegionState::Unreadable, TRegionState::NotRead, TRegionState::NotYetRead};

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

TSurfaceMap::TSurfaceMap(const TSurfaceCells& cells, QWidget* parent) : TCellMap(parent), FCells(cells) {
    setAccessibleName(Text(texts::A11ySurfaceMap));
}

QColor TSurfaceMap::CellColour(int index, const QPalette& palette) const {
    return SurfaceStateColour(FCells.State(index), palette);
}

QWidget* MakeSurfaceLegend(QWidget* parent) {
    std::vector<TLegendEntry> entries;
    for (TRegionState state : LegendOrder)
        entries.push_back({SurfaceStateName(state), [state](const QPalette& palette) { return SurfaceStateColour(state, palette); }});
    QWidget* legend = MakeLegend(entries, Text(texts::A11ySurfaceLegend), parent);
    legend->setObjectName(QStringLiteral("SurfaceLegend"));
    return legend;
}
