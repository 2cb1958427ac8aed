#pragma once
// The graph of a test's speeds, drawn with QPainter alone: the speed in Mo/s
// (up) against the position in the test in Go (across), the writes and the
// reads each in its own colour, with a legend. Each interval is a level
// stretch from its first byte to its last, so a slow region shows as a dip
// exactly where it lies. The colours follow the palette: the ground and the
// texts are its own, the two series' colours are chosen to stand out on a
// light and on a dark ground alike.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "engine/speed/SpeedSeries.h"

class QPainter;
class QPalette;
class QRect;
class TRunLog;
struct TRunRecord;

// The colours of the two series on `palette`'s ground.
QColor WriteSpeedColour(const QPalette& palette);
QColor ReadSpeedColour(const QPalette& palette);

// Draws `speeds` into `area`, under `title`.
void PaintSpeedChart(QPainter& painter, const QRect& area, const engine::TTestSpeeds& speeds, const QString& title,
                     const QPalette& palette);

// The graphs of every test of `run`, one under the other (one saying that
// nothing was measured when no test was), as the report keeps them.
QImage SpeedChartImage(const TRunRecord& run, const QPalette& palette);

// The name of a test as the graph's title gives it.
QString SpeedChartTitle(const TRunRecord& run, std::size_t test, bool running);

// The graph of the last test of the window's run, live while it runs.
class TSpeedChart : public QWidget {
    Q_OBJECT
public:
    TSpeedChart(const TRunLog& log, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TRunLog& FLog;
};
