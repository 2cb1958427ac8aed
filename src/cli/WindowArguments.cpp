#include "cli/WindowArguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cli {

namespace {

// The options that QGuiApplication and QApplication document, in the single-dash
// form the program documents; the X11 ones too (on another platform Qt ignores them).
constexpr std::array<std::string_view, 12> QtOptionsWithValue = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet"};
constexpr std::array<std::string_view, 2> QtFlags = {"-reverse", "-widgetcount"};
// Those Qt also takes as "-style=fusion".
constexpr std::array<std::string_view, 3> QtOptionsWithEquals = {"-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& options, std::string_view argument) {
    return std::find(options.begin(), options.end(), argument) != options.end();
}

}  // namespace

bool AsksForTheWindow(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (Among(QtFlags, argument)) continue;
        if (std::any_of(QtOptionsWithEquals.begin(), QtOptionsWithEquals.end(), [argument](std::string_view prefix) {
                return argument.size() > prefix.size() && argument.substr(0, prefix.size()) == prefix;
            }))
            continue;
        // Its value follows; without one, Qt would take nothing and the window ignore it.
        if (Among(QtOptionsWithValue, argument) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

bool NamesQtPlatform(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform") return true;
        if (Among(QtOptionsWithValue, arguments[i])) ++i;  // a value, not an option
    }
    return false;
}

}  // namespace cli
