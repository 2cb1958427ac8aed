#pragma once
// A map of a device as squares in rows, one per cell, each painted in the
// colour its state gives, from the palette of the moment (a theme changed
// while the window is open is followed); and its legend, a swatch and a name
// per state, as text a screen reader reads. The surface scan's map and the
// capacity probe's are both this.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPalette;

class TCellMap : public QWidget {
    Q_OBJECT
public:
    explicit TCellMap(QWidget* parent);

    // Where cell `index` is painted, in the widget's coordinates.
    QRect CellRect(int index) const;
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    virtual int CellCount() const = 0;
    virtual QColor CellColour(int index, const QPalette& palette) const = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    int Columns() const;
    int Side() const;
};

// The ground's shade a little towards the text: a cell still to come stands
// out of the ground on any theme (a dark theme's ground may be black, which
// no lighter() changes).
QColor ShadedGround(const QPalette& palette);

// The colours the maps share, each standing out on a light and on a dark ground alike.
enum class TCellShade { Good, Slow, VerySlow, Bad, Skipped };
QColor CellShadeColour(TCellShade shade, const QPalette& palette);

struct TLegendEntry {
    QString name;
    std::function<QColor(const QPalette&)> colour;
};

// The legend, named `accessibleName` for a screen reader.
QWidget* MakeLegend(const std::vector<TLegendEntry>& entries, const QString& accessibleName, QWidget* parent);
