#pragma once
// The map of the probed places: a cell map coloured by each cell's state, and
// its legend. Kept is the scan's green, unreadable its red; a cell whose
// places are still to come takes the ground's shade, one without a place the
// ground itself.
#include <QColor>

#include "capacityprobe/ProbeCells.h"
#include "devicetools/CellMap.h"

class QPalette;

QColor ProbeStateColour(TProbeCellState state, const QPalette& palette);
QString ProbeStateName(TProbeCellState state);

class TProbeMap : public TCellMap {
    Q_OBJECT
public:
    explicit TProbeMap(const TProbeCells& cells, QWidget* parent);

protected:
    int CellCount() const override { return FCells.Count(); }
    QColor CellColour(int index, const QPalette& palette) const override;

private:
    const TProbeCells& FCells;
};

QWidget* MakeProbeLegend(QWidget* parent);
