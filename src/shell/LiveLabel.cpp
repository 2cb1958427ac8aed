#include "shell/LiveLabel.h"

TLiveLabel::TLiveLabel(QWidget* parent) : QLabel(parent) {
    FHeldBack.setSingleShot(true);
    connect(&FHeldBack, &QTimer::timeout, this, &TLiveLabel::Flush);
}

void TLiveLabel::SetCaption(const QString& text) {
    if (text == this->text()) return;
    if (!FLastPaint.isValid() || FLastPaint.elapsed() >= FrameIntervalMs) {
        Flush();
        setText(text);
        return;
    }
    // Too soon after the last repaint: the text changes now, the pixels later.
    setUpdatesEnabled(false);
    setText(text);
    if (!FHeldBack.isActive()) FHeldBack.start(FrameIntervalMs - static_cast<int>(FLastPaint.elapsed()));
}

void TLiveLabel::Flush() {
    FHeldBack.stop();
    FLastPaint.restart();
    if (!updatesEnabled()) setUpdatesEnabled(true);  // repaints the label
}
