// The pure rules of the command line: which arguments leave the choice to the
// window, and which option a mistyped one is taken for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/ClosestOption.h"
#include "cli/WindowArguments.h"

namespace {

// Two independent answers are checked for each list. The last row shows why they are separate:
// --json rules the window out, yet Qt's platform is still named.
TEST(ArgumentRules, OnlyNothingOrQtsOwnOptionsAskForTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        bool window;
        bool platform;  // Qt's -platform among them
    };
    const std::vector<Case> cases = {
        {{}, true, false},
        {{"-platform", "offscreen"}, true, true},
        {{"-style", "fusion", "-reverse", "-qwindowgeometry", "800x600+0+0"}, true, false},
        {{"-style=fusion", "-qmljsdebugger=port:1234", "-widgetcount"}, true, false},
        {{"-display", ":1", "-platform", "xcb"}, true, true},
        {{"-style", "-platform"}, true, false},  // "-platform" is the style's value here
        {{"-platform"}, false, false},            // its value missing
        {{"-style="}, false, false},
        {{"-v"}, false, false},
        {{"-h"}, false, false},
        {{"image.img"}, false, false},
        {{"--analyser", "/"}, false, false},
        {{"--platform", "offscreen"}, false, false},  // the program documents the single dash
        {{"-platform", "offscreen", "--json"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(cli::AsksForTheWindow(c.arguments), c.window);
        EXPECT_EQ(cli::NamesQtPlatform(c.arguments), c.platform);
    }
}

// Distances count characters, not bytes, and a swap of neighbours costs one. "abc" to "ca" pins
// the restricted form of the distance, where a swapped pair is not edited again: 3, where the
// unrestricted form gives 2.
TEST(ArgumentRules, EditDistanceCountsCharactersAndSwaps) {
    struct Case {
        std::string_view a, b;
        std::size_t distance;
    };
    const Case cases[] = {
        {"", "", 0},           {"surface", "surface", 0}, {"", "json", 4},          {"surfce", "surface", 1},
        {"jsno", "json", 1},   {"verifeir", "verifier", 1}, {"vérifier", "verifier", 1},  // "é" is one character
        {"capacité", "capacite", 1}, {"kitten", "sitting", 3}, {"abc", "ca", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // The distance has to be the same in both directions, so each pair is also tried reversed.
        EXPECT_EQ(cli::EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

// The suggestion must bear more than one edit: "--restorer" is two away from "--restaurer", one
// letter changed and one added. A value after "=" must not count as part of the name, or
// "--surfce=/dev/sdb" would be far from "--surface".
TEST(ArgumentRules, AMistypedOptionNamesTheClosestOneOrNone) {
    const std::vector<std::string_view> known = {"--analyser", "--espace-libre", "--disque", "--surface",
                                                 "--capacite", "--restaurer",    "--sortie", "--json",
                                                 "--verifier", "--help",         "--version"};
    // An empty second text means that no suggestion may be made.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--surfce", "--surface"},      {"--surfce=/dev/sdb", "--surface"}, {"-surface", "--surface"},
        {"--espace_libre", "--espace-libre"}, {"--capacité", "--capacite"}, {"--restorer", "--restaurer"},
        {"--jsno", "--json"},           {"--hepl", "--help"},
        // Other words, or too short to tell: nothing is suggested.
        {"-v", ""}, {"--aide", ""}, {"--verbose", ""}, {"--", ""}, {"-", ""}, {"--x", ""},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(cli::ClosestOption(typed, known), expected) << typed;
    // With no known options there is nothing to compare with, and the answer is empty rather than
    // a failure.
    EXPECT_EQ(cli::ClosestOption("--surfce", {}), "");
}

}  // namespace
