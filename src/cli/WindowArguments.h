#pragma once
// Which arguments leave the choice to the window: none, or Qt's own start-up
// options ("-platform offscreen", "-style=fusion", "-reverse"), which Qt takes
// for itself. Anything else is for the command line, which runs a test or says
// what is wrong with the arguments, rather than open a window that ignores them.
#include <string>
#include <vector>

namespace cli {

// `arguments` without the program's name.
bool AsksForTheWindow(const std::vector<std::string>& arguments);

// True when Qt's "-platform" is among the window's `arguments`: it chooses
// where the window goes, which may need no display.
bool NamesQtPlatform(const std::vector<std::string>& arguments);

}  // namespace cli
