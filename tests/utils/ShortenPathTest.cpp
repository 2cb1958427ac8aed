/*
 * Checks ShortenPath, which keeps a path up to its first separator and puts "..." in place of
 * folders after it. One table drives both separator styles, the POSIX run converting text and
 * expected result alike. A slow reference, ShortenByDeletion, then gives the expected answers for
 * a path of 300 folders, too long to write out by hand.
 */
#include <string>

#include <gtest/gtest.h>

#include "utils/PaintUtils.h"

namespace {

const std::string T1 = R"(C:\Program Files\Common Files\System\ado)";
const std::string T2 = R"(Dossier : C:\Documents and Settings\Admin\Mes documents\Photos 2004)";

// maxLength bounds the text before the dots go in, so a result may be longer: T1 at 29 leaves 27
// characters and gives 30.
struct ShortenCase {
    std::string text;
    int maxLength;
    std::string result;
};

// One character replaces one, so lengths and limits hold for both styles.
std::string ToPosix(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

class ShortenPathTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathTest, WindowsStyle) {
    const auto& c = GetParam();
    EXPECT_EQ(ShortenPath(c.text, c.maxLength, PathStyle::Windows), c.result);
}

// The same rule with "/" as the separator.
TEST_P(ShortenPathTest, PosixStyle) {
    const auto& c = GetParam();
    EXPECT_EQ(ShortenPath(ToPosix(c.text), c.maxLength, PathStyle::Posix), ToPosix(c.result));
}

INSTANTIATE_TEST_SUITE_P(Table, ShortenPathTest, ::testing::Values(
    ShortenCase{T1, 41, T1},
    ShortenCase{T1, 40, R"(C:\...\Common Files\System\ado)"},
    ShortenCase{T1, 29, R"(C:\...\Common Files\System\ado)"},
    ShortenCase{T1, 20, R"(C:\...\System\ado)"},
    ShortenCase{T1, 10, R"(C:\...\ado)"},
    ShortenCase{T1, 5, R"(C:\...ado)"},
    ShortenCase{T2, 68, T2},
    ShortenCase{T2, 67, R"(Dossier : C:\...\Admin\Mes documents\Photos 2004)"},
    ShortenCase{T2, 39, R"(Dossier : C:\...\Mes documents\Photos 2004)"},
    ShortenCase{T2, 38, R"(Dossier : C:\...\Photos 2004)"},
    ShortenCase{T2, 20, R"(Dossier : C:\...Photos 2004)"},
    ShortenCase{R"(Dossier : C:\Windows)", 15, R"(Dossier : C:\...Windows)"},
    ShortenCase{R"(C:\a\b)", 7, R"(C:\a\b)"},
    ShortenCase{R"(C:\a\b)", 6, R"(C:\...\b)"},
    ShortenCase{R"(C:\a\b\)", 5, R"(C:\...\)"},
    ShortenCase{R"(C:\a\)", 2, R"(C:\...)"},
    ShortenCase{R"(C:\)", 3, R"(C:\...)"},
    ShortenCase{R"(\\serveur\partage\dossier)", 10, R"(\...\dossier)"},
    // No separator at all: nothing to shorten, and nothing read past the text.
    ShortenCase{"Dossier : sans separateur", 5, "Dossier : sans separateur"},
    ShortenCase{"", 0, ""}));

// The routine step by step as it is described: delete the character after the
// first separator until a separator of the text is reached whose remainder fits,
// or none is left after the first one; then insert "...".
std::string ShortenByDeletion(const std::string& text, int maxLength) {
    // Strictly less: T1, 40 characters long, stays whole at 41 but is cut at 40. The cast keeps
    // the comparison signed; as an unsigned value, -1 would be huge and nothing would be cut.
    if (static_cast<int>(text.size()) < maxLength) return text;
    const auto i = text.find('/');
    if (i == std::string::npos) return text;
    std::string result = text;
    for (std::size_t j = i + 1;; ++j) {
        // text[j] is the character now at result[i + 1], since j advances once per deletion.
        if (j < text.size() && text[j] == '/' && static_cast<int>(result.size()) <= maxLength) break;
        // The last component is never cut, even when it is over the limit.
        if (result.rfind('/') == i) break;
        result.erase(i + 1, 1);
    }
    return result.insert(i + 1, "...");
}

TEST(ShortenPath, LongPathsGiveWhatTheStepwiseDeletionGives) {
    std::string text = "Dossier : /";
    // Folder names run from two to four characters, so the cuts fall at uneven distances.
    for (int i = 0; i < 300; ++i) text += "d" + std::to_string(i * 7919 % 1000) + "/";
    text += "fin";
    for (int maxLength : {-1, 0, 5, 11, 12, 15, 40, 60, 61, 62, 300, 1000, static_cast<int>(text.size()),
                          static_cast<int>(text.size()) + 1}) {
        EXPECT_EQ(ShortenPath(text, maxLength, PathStyle::Posix), ShortenByDeletion(text, maxLength)) << maxLength;
        EXPECT_EQ(ShortenPath(text + "/", maxLength, PathStyle::Posix), ShortenByDeletion(text + "/", maxLength))
            << maxLength;
    }
}

}  // namespace
