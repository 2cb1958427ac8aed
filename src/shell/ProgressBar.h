#pragma once
// A progress bar with a 32-bit maximum and position of its own: the maximum is
// never negative, and the position always lies within 0 and the maximum.
// A maximum of 0 shows an empty bar, not a busy indicator. The bar's own value
// (what is painted and what a screen reader reads) follows Position() to the
// pixel; Position() itself is exact.
#include <QProgressBar>
#include <cstdint>

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    std::int32_t Max() const { return FMax; }
    std::int32_t Position() const { return FPosition; }

    // A negative maximum becomes 0; the position is kept within the new maximum.
    void SetMax(std::int64_t maximum);
    // Clamped to 0 .. Max().
    void SetPosition(std::int64_t position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowState();

    std::int32_t FMax = 100;
    std::int32_t FPosition = 0;
};
