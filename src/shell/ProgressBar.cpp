#include "shell/ProgressBar.h"

#include <QPainter>
#include <algorithm>

#include "shell/ProgressScale.h"

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    ShowState();
}

void TProgressBar::SetMax(std::int64_t maximum) {
    FMax = BarMaximum(maximum);
    FPosition = std::min(FPosition, FMax);
    ShowState();
}

void TProgressBar::SetPosition(std::int64_t position) {
    FPosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, FMax));
    ShowState();
}

void TProgressBar::ShowState() {
    // QProgressBar turns a 0..0 range into an animated busy indicator.
    const int range = std::max(FMax, 1);
    const bool rangeChanged = maximum() != range;
    // A test moves the bar once per block, thousands of times a second; painting
    // it costs more than the block. Repaint only when the filled part would move
    // by a pixel, and always at both ends, so what is shown is exact.
    const auto pixelOf = [&](std::int64_t position) { return position * std::max(width(), 1) / range; };
    if (!rangeChanged && FPosition != 0 && FPosition != FMax && pixelOf(FPosition) == pixelOf(value())) return;
    // QProgressBar::setValue, and setRange below the value, paint the bar at
    // once, in the middle of the test's work; the bar is painted with the
    // window's next pass instead, with everything else that changed in that frame.
    const bool painting = updatesEnabled();
    if (painting) setUpdatesEnabled(false);
    if (rangeChanged) setRange(0, range);
    setValue(FPosition);
    if (painting) setUpdatesEnabled(true);  // schedules the paint
}

void TProgressBar::paintEvent(QPaintEvent*) {
    // A plain sunken frame and a filled part: a bar is repainted at every block
    // of a test, so it is drawn with rectangles only, without the style's
    // rounded, anti-aliased shapes.
    QPainter painter(this);
    const QRect frame = rect();
    painter.fillRect(frame, palette().color(QPalette::Mid));
    const QRect inside = frame.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, palette().color(QPalette::Base));
    const int range = std::max(maximum() - minimum(), 1);
    const auto filled = static_cast<int>(static_cast<std::int64_t>(value() - minimum()) * inside.width() / range);
    if (filled > 0) painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), palette().color(QPalette::Highlight));
}
