#pragma once
// What the main window asks of a tool that plugs into it (the speed graph, the
// surface scan, the capacity probe, and those to come): its entries in the
// menus and on the tool bar, what it keeps beside the run's report (Ctrl+S),
// and whether it still has work under way when the program is asked to end.
// Start-up makes the tools and registers them (startup/RegisterTools.cpp); the
// window owns them and asks them in the order they were registered. A tool
// lives in a folder of its own and may include shell/, never another tool.
#include <QList>
#include <QString>
#include <string>

class QAction;
struct TRunRecord;

class TTool {
public:
    virtual ~TTool() = default;

    // The file menu's entries, after the three commands; the view menu's.
    virtual QList<QAction*> FileEntries() const { return {}; }
    virtual QList<QAction*> ViewEntries() const { return {}; }
    // The tool bar's button, after the stop button; none unless given.
    virtual QAction* ToolBarEntry() const { return nullptr; }
    // Ctrl+S saved the run's report as `reportPath`: what the tool keeps beside
    // it. An empty text, or why it could not, as the user is told.
    virtual std::string SaveBesideReport(const TRunRecord& /*run*/, const QString& /*reportPath*/) { return {}; }
    // The program is asked to end (its window closed, a signal): the tool stops
    // what it runs. True while some of it has still to end; the tool then calls
    // TTestForm::ToolEnded once it has.
    virtual bool EndForQuit() { return false; }
};
