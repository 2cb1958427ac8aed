#pragma once
// A label whose text a test changes at every block. The text itself is always
// the last one set (what a screen reader and the program read); only its
// painting is held back to at most one repaint per frame interval, because
// laying out and drawing text thousands of times a second costs more than the
// blocks themselves.
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

class TLiveLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLiveLabel(QWidget* parent = nullptr);

    // Sets the text at once; paints it now, or within one frame interval.
    void SetCaption(const QString& text);
    // Paints what is held back now (at the end of a test).
    void Flush();

    static constexpr int FrameIntervalMs = 25;

private:
    QElapsedTimer FLastPaint;
    QTimer FHeldBack;
};
