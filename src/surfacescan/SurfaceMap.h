#pragma once
// The map of the surface: a cell map coloured by each cell's state, with a
// legend under it. The colours stand out on a light and on a dark ground
// alike; a cell not yet read takes the ground's own shade.
#include <QColor>

#include "devicetools/CellMap.h"
#include "surfacescan/SurfaceCells.h"

class QPalette;

QColor SurfaceStateColour(TRegionState state, const QPalette& palette);
QString SurfaceStateName(TRegionState state);

class TSurfaceMap : public TCellMap {
    Q_OBJECT
public:
    explicit TSurfaceMap(const TSurfaceCells& cells, QWidget* parent);

protected:
    int CellCount() const override { return FCells.Count(); }
    QColor CellColour(int index, const QPalette& palette) const override;

private:
    const TSurfaceCells& FCells;
};

// The legend: a swatch and a name per state, as text a screen reader reads.
QWidget* MakeSurfaceLegend(QWidget* parent);
