#include "shell/ProgressBar.h"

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
    setRange(0, std::max(FMax, 1));
    setValue(FPosition);
}
