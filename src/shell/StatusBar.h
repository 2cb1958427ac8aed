#pragma once
// A status bar of two text panels: the first 550 pixels wide, the second
// running to the right edge.
#include <QStatusBar>

class QLabel;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int FirstPanelWidth = 550;

    explicit TStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    QLabel* Panel(int panel) const;

private:
    QLabel* FPanels[2];
};
