#pragma once
// The graph of the speeds as a tool of the main window: its command in the
// view menu (Ctrl+G), its window beside the main one, and the speeds kept
// beside the report (the picture and the figures, see SpeedFiles.h).
#include "shell/ToolHost.h"

class QWidget;
class TTestForm;

class TSpeedGraphTool : public TTool {
public:
    explicit TSpeedGraphTool(TTestForm& form);

    QList<QAction*> ViewEntries() const override { return {Action}; }
    std::string SaveBesideReport(const TRunRecord& run, const QString& reportPath) override;

    // Opens the graph beside the main window, or brings it forward; it lives as long as the main window.
    QWidget* ShowGraph();

    QAction* Action;  // opens the graph, also while a test runs

private:
    TTestForm& FForm;
    QWidget* FGraph = nullptr;  // made when first asked for; a child window of the main one
};
