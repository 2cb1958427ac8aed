/*
 * Draws the speeds of a test as a stepped chart, on screen through TSpeedChart and into a picture
 * through SpeedChartImage. Both hand their painter, an area and a palette to PaintSpeedChart,
 * which lays out title, legend and margins, picks round scales from the fastest interval and the
 * last byte, then draws the grid and the curves over it. Positions are in Go and rates in Mo per
 * second. The widget shows the latest test of the log's record, while the picture stacks one chart
 * for each test that has speeds.
 */
#include "shell/SpeedChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineTexts.h"
#include "platform/PlatformTexts.h"
#include "shell/ActionBarColour.h"
#include "shell/ProgramTexts.h"
#include "shell/RunLog.h"

namespace {

constexpr double Mo = 1024.0 * 1024.0;  // the program's Mo, as every rate it shows
constexpr double Go = 1024.0 * Mo;
// The size of one chart; the picture is this wide and a multiple of this height.
constexpr QSize ImageChartSize(800, 360);

// A step of 1, 2 or 5 times a power of ten, giving about `ticks` steps over `range`.
double NiceStep(double range, int ticks) {
    // The range must be above 0 for the logarithm. A range of 105 with 5 ticks gives raw 21,
    // magnitude 10 and fraction 2.1, hence a step of 50.
    const double raw = range / ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * magnitude;
}

// The decimals that tell two ticks `step` apart.
int Decimals(double step) { return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9))); }

// A step of 0.5 gets one decimal and a step of 20 gets none, so two neighbouring ticks read
// differently.
QString TickText(double value, double step) { return QString::number(value, 'f', Decimals(step)); }

struct TDrawnSeries {
    std::vector<engine::TSpeedPoint> points;
    QColor colour;
    QString name;
};

// The mean rate over the interval's own bytes and time, in Mo per second.
double PointSpeed(const engine::TSpeedPoint& point) {
    return static_cast<double>(engine::BytesPerSecond(point.to - point.from, point.nanoseconds)) / Mo;
}

}  // namespace

// A dark shade on a light palette and a pale one otherwise, so that the curve stands out from the
// background.
QColor WriteSpeedColour(const QPalette& palette) {
    return IsLightPalette(palette) ? QColor(0xc4, 0x4e, 0x00) : QColor(0xff, 0xa6, 0x4d);
}

QColor ReadSpeedColour(const QPalette& palette) {
    return IsLightPalette(palette) ? QColor(0x1a, 0x5f, 0xb4) : QColor(0x6c, 0xb4, 0xff);
}

void PaintSpeedChart(QPainter& painter, const QRect& area, const engine::TTestSpeeds& speeds, const QString& title,
                     const QPalette& palette) {
    // The clip, the pen and the antialiasing hint change below; both ways out restore them, so
    // that several charts can share one painter.
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, palette.color(QPalette::Base));
    const QColor text = palette.color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(48);
    const QFontMetrics metrics(painter.font());
    const int line = metrics.height();

    std::vector<TDrawnSeries> series;
    // A direction without speeds is left out here, as the scale below takes the last point of each
    // series.
    if (!speeds.write.Empty()) series.push_back({speeds.write.Points(), WriteSpeedColour(palette), Text(texts::SpeedChartWrite)});
    if (!speeds.read.Empty()) series.push_back({speeds.read.Points(), ReadSpeedColour(palette), Text(texts::SpeedChartRead)});

    // The title on the left of the first line, the legend on its right.
    painter.setPen(text);
    painter.drawText(QRect(area.left() + 8, area.top() + 4, area.width() - 16, line), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
    int legendRight = area.right() - 8;
    // Laid out from the right edge leftwards, so the series are taken in reverse and the legend
    // still reads write, then read.
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        const int width = metrics.horizontalAdvance(it->name);
        painter.drawText(QRect(legendRight - width, area.top() + 4, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                         it->name);
        const QRect swatch(legendRight - width - 6 - 18, area.top() + 4 + line / 2 - 2, 18, 4);
        painter.fillRect(swatch, it->colour);
        legendRight = swatch.left() - 14;
    }

    const int left = area.left() + 12 + metrics.horizontalAdvance(QStringLiteral("0000.0"));
    // Two text lines are kept free above the plot, for the title and the rate unit, and two below,
    // for the position figures and their caption.
    const QRect plot(QPoint(left, area.top() + 8 + 2 * line + 4), QPoint(area.right() - 16, area.bottom() - 8 - 2 * line - 4));
    // Also taken when the area is too small to leave a plot of 20 by 20 pixels, even if there are
    // speeds.
    if (series.empty() || plot.width() < 20 || plot.height() < 20) {
        painter.drawText(area, Qt::AlignCenter, Text(texts::SpeedChartNothing));
        painter.restore();
        return;
    }

    double fastest = 0;
    std::int64_t lastByte = 0;
    for (const TDrawnSeries& drawn : series) {
        for (const engine::TSpeedPoint& point : drawn.points) fastest = std::max(fastest, PointSpeed(point));
        lastByte = std::max(lastByte, drawn.points.back().to);
    }
    // The 5% leaves room above the fastest interval. When every rate is 0, a range of 1 keeps the
    // logarithm in NiceStep finite.
    const double yStep = NiceStep(fastest > 0 ? fastest * 1.05 : 1.0, 5);
    // The top is a whole number of steps: for a fastest rate of 100, the range 105 gives a step of
    // 50 and, rounded up, a top of 150.
    const double yTop = std::max(1.0, std::ceil(fastest * 1.05 / yStep)) * yStep;
    // At least one byte, so that the divisions by the range below are never by 0.
    const double xRange = std::max<double>(static_cast<double>(lastByte), 1.0) / Go;
    const double xStep = NiceStep(xRange, 6);
    const auto X = [&](double bytes) { return plot.left() + bytes / Go / xRange * plot.width(); };
    // Pixel rows grow downwards, so a rate is taken off the bottom edge.
    const auto Y = [&](double rate) { return plot.bottom() - rate / yTop * plot.height(); };

    // The grid and the axes' figures.
    painter.drawText(QRect(area.left() + 4, plot.top() - line - 6, left - area.left(), line), Qt::AlignLeft,
                     Text(texts::SpeedChartRateUnit));
    // The steps are summed in floating point; half a step of tolerance keeps the top line from
    // being lost to rounding.
    for (double rate = 0; rate <= yTop + yStep / 2; rate += yStep) {
        const int y = static_cast<int>(std::lround(Y(rate)));
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(text);
        painter.drawText(QRect(area.left(), y - line / 2, left - area.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                         TickText(rate, yStep));
    }
    // The range is seldom a whole number of steps, so the tolerance is much smaller here: half a
    // step could put a tick outside the plot. For 64 Go the step is 20, with ticks at 0, 20, 40
    // and 60.
    for (double position = 0; position <= xRange + xStep / 1000; position += xStep) {
        const int x = static_cast<int>(std::lround(plot.left() + position / xRange * plot.width()));
        painter.setPen(grid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(text);
        const QString figure = TickText(position, xStep);
        const int width = metrics.horizontalAdvance(figure);
        painter.drawText(QRect(x - width / 2, plot.bottom() + 4, width + 2, line), Qt::AlignCenter, figure);
    }
    painter.drawText(QRect(plot.left(), plot.bottom() + 4 + line, plot.width(), line), Qt::AlignCenter,
                     Text(texts::SpeedChartPosition));
    painter.setPen(text);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());

    // Level stretches joined by upright strokes: no slanted line blurs where a dip begins and ends.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TDrawnSeries& drawn : series) {
        QPolygonF steps;
        steps.reserve(static_cast<qsizetype>(drawn.points.size() * 2));
        for (const engine::TSpeedPoint& point : drawn.points) {
            const double y = Y(PointSpeed(point));
            // Both ends of the interval get the same height; the polyline itself adds the upright
            // stroke to the next interval when the two meet at the same byte.
            steps << QPointF(X(static_cast<double>(point.from)), y) << QPointF(X(static_cast<double>(point.to)), y);
        }
        painter.setPen(QPen(drawn.colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(steps);
    }
    painter.restore();
}

QString SpeedChartTitle(const TRunRecord& run, std::size_t test, bool running) {
    // An index past the last test throws here rather than reading outside the list.
    const TTestRecord& record = run.tests.at(test);
    const std::string_view name =
        record.test == engine::TTestId::FileAnalysis ? texts::AnalysisName : texts::FreeSpaceName;
    return Text(running ? platform::FormatText(texts::SpeedChartRunning, {name}) : std::string(name));
}

QImage SpeedChartImage(const TRunRecord& run, const QPalette& palette) {
    std::vector<std::size_t> measured;
    for (std::size_t i = 0; i < run.tests.size(); ++i)
        if (!run.tests[i].speeds.Empty()) measured.push_back(i);
    // One chart at the least, so that a run without speeds still gives a picture with a height,
    // holding the message that there is nothing to show.
    const int charts = std::max<int>(1, static_cast<int>(measured.size()));
    QImage image(ImageChartSize.width(), ImageChartSize.height() * charts, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (measured.empty()) {
        PaintSpeedChart(painter, QRect(QPoint(0, 0), ImageChartSize), engine::TTestSpeeds(), QString(), palette);
        return image;
    }
    for (int i = 0; i < charts; ++i) {
        const std::size_t test = measured[static_cast<std::size_t>(i)];
        // Each chart has its own band, 360 pixels below the one before, in the order of the tests.
        // Its title never says that the test is running.
        PaintSpeedChart(painter, QRect(QPoint(0, i * ImageChartSize.height()), ImageChartSize), run.tests[test].speeds,
                        SpeedChartTitle(run, test, false), palette);
    }
    return image;
}

TSpeedChart::TSpeedChart(const TRunLog& log, QWidget* parent) : QWidget(parent), FLog(log) {
    setMinimumSize(480, 260);
    setAccessibleName(Text(texts::SpeedChartName));
}

void TSpeedChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const TRunRecord& run = FLog.Record();
    // Before any test there is no last record to take, so an empty set of speeds brings up the
    // message instead.
    if (run.tests.empty()) {
        PaintSpeedChart(painter, rect(), engine::TTestSpeeds(), QString(), palette());
        return;
    }
    PaintSpeedChart(painter, rect(), run.tests.back().speeds, SpeedChartTitle(run, run.tests.size() - 1, FLog.Running()),
                    palette());
}
