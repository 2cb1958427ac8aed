#pragma once
// Screen readers announce the main window as a window, with its title: a plain
// top-level widget would reach them as a filler without a name.
class TTestForm;

// Makes TTestForm windows known to accessibility as windows; once per program.
void DeclareMainWindowRole();
