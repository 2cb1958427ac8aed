/*
 * Both panels are sunken labels made once in the constructor, and the accessors index them
 * unchecked, so a panel number must be 0 or 1.
 */
#include "shell/StatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        FPanels[i] = new QLabel(this);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        FPanels[i]->setFrameShape(QFrame::Panel);
        FPanels[i]->setFrameShadow(QFrame::Sunken);
    }
    FPanels[0]->setFixedWidth(FirstPanelWidth - 4);
    addWidget(FPanels[0]);
    // Stretch 1 against the first panel's 0 hands this one the remaining width.
    addWidget(FPanels[1], 1);
}

QLabel* TStatusBar::Panel(int panel) const { return FPanels[panel]; }

QString TStatusBar::PanelText(int panel) const { return FPanels[panel]->text(); }

void TStatusBar::SetPanelText(int panel, const QString& text) { FPanels[panel]->setText(text); }
