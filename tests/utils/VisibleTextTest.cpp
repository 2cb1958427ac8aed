#include <gtest/gtest.h>

#include <string>

#include "utils/VisibleText.h"

TEST(VisibleText, ControlCharactersAndStrayBytesAreEscaped) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"/media/clé/été 2024.jpg", "/media/clé/été 2024.jpg"},  // UTF-8 stays as it is
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"a\nTest de l'espace libre : réussi\x1b[2J", "a\\nTest de l'espace libre : réussi\\x1b[2J"},
        {"nul\0fin"s, "nul\\x00fin"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"C:\\Users\\x1b", "C:\\Users\\x1b"},  // a backslash is kept: Windows paths stay readable
        {"csi\xc2\x9b" "2J nel\xc2\x85", "csi\\u009b2J nel\\u0085"},  // C1 controls in UTF-8
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},        // U+00A0 is no control
        {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},                   // bytes that are not UTF-8
        {"\x9b" "2J", "\\x9b2J"},                                      // a lone C1 byte
        {"cut \xe2\x82", "cut \\xe2\\x82"},                            // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"emoji \xf0\x9f\x92\xbe", "emoji \xf0\x9f\x92\xbe"},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.text;
}

TEST(VisibleText, Utf8SequenceLength) {
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {
        {"a", 1}, {"\xc3\xa9", 2}, {"\xe2\x82\xac", 3}, {"\xf0\x9f\x92\xbe", 4}, {"\x80", 0},  {"\xc1\xbf", 0},
        {"\xe0\x9f\xbf", 0},  // overlong three-byte form
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xed\xbf\xbf", 0},      // a surrogate
        {"\xc3", 0},              // cut short
        {"\xc3\x28", 0},          // not a continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length) << c.text;
}
