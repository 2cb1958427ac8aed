#pragma once
// Screen readers announce the main window as a window, with its title: a plain
// top-level widget would reach them as a filler without a name. A tool bar is
// announced by its accessible name where it has one: Qt's own interface names
// it by its title alone, which for ours is an internal name.
class TTestForm;

// Makes TTestForm windows known to accessibility as windows, and tool bars by
// their accessible names; once per program.
void DeclareMainWindowRole();
