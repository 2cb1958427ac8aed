#pragma once
// The window of the graph of the speeds: a top-level window of its own, beside
// the main window, that shows the speeds of the last test of the main
// window's run, live while it runs (at most four times a second), with its
// figures as text under the graph: slowest, mean and fastest speeds, and the
// slowest sustained write with the card classes it meets.
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QLabel;
class TRunLog;
class TSpeedChart;

class TSpeedGraphWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int RefreshMs = 250;

    // `log` is the main window's, which outlives this window (its parent).
    TSpeedGraphWindow(const TRunLog& log, QWidget* parent);

    TSpeedChart* Chart;
    QLabel* Figures;

    // Shows what the log holds now.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TRunLog& FLog;
    QTimer FRefresh;  // looks for new speeds while the window is shown
    std::uint64_t FShownRevision = 0;
    bool FShownRunning = false;
};
