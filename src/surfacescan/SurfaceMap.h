#pragma once
// The map of the surface: one square per cell, in rows, coloured by the cell's
// state, with a legend under it. The colours stand out on a light and on a
// dark ground alike; a cell not yet read takes the ground's own shade.
#include <QColor>
#include <QWidget>

#include "surfacescan/SurfaceCells.h"

class QPalette;

QColor SurfaceStateColour(TRegionState state, const QPalette& palette);
QString SurfaceStateName(TRegionState state);

class TSurfaceMap : public QWidget {
    Q_OBJECT
public:
    explicit TSurfaceMap(const TSurfaceCells& cells, QWidget* parent);

    // Where cell `index` is painted, in the widget's coordinates.
    QRect CellRect(int index) const;
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Columns() const;
    int Side() const;

    const TSurfaceCells& FCells;
};

// The legend: a swatch and a name per state, as text a screen reader reads.
QWidget* MakeSurfaceLegend(QWidget* parent);
