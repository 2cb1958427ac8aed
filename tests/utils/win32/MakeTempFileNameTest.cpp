#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "support/TempDir.h"
#include "support/win32/Win32Files.h"
#include "utils/FileTools.h"
#include "utils/WinInfos.h"

namespace fs = std::filesystem;

namespace {

// Sets TMP and TEMP, where the system looks for its temporary folder, for one
// test, and puts the old values back.
class ScopedTempVariables {
public:
    explicit ScopedTempVariables(const std::string& value) {
        for (const char* name : {"TMP", "TEMP"}) {
            char old[32768];
            const DWORD length = ::GetEnvironmentVariableA(name, old, sizeof old);
            FSaved.emplace_back(name, length > 0 && length < sizeof old ? std::optional<std::string>(old) : std::nullopt);
            ::SetEnvironmentVariableA(name, value.c_str());
        }
    }
    ~ScopedTempVariables() {
        for (const auto& [name, value] : FSaved) ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)"); }

// GetTempFileNameA's names: up to three characters of the prefix, up to four
// hex digits, ".tmp".
std::regex TempNameIn(const std::string& folder) {
    return std::regex(Escaped(folder) + R"(\\TMP[0-9A-F]{1,4}\.TMP)", std::regex::icase);
}

TEST(GetTempDirectory, IsTheSystemsTemporaryFolder) {
    testsupport::TempDir dir;
    {
        ScopedTempVariables env(dir.Path());
        EXPECT_EQ(GetTempDirectory(), dir.Path() + "\\");
    }
    char system[1024];
    const DWORD length = ::GetTempPathA(sizeof system, system);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(GetTempDirectory(), std::string(system, length));
}

TEST(GetTempDirectory, APathThatDoesNotFitIsNeverReadPastTheBuffer) {
    ScopedTempVariables env("C:\\" + std::string(1100, 'x'));
    const std::string folder = GetTempDirectory();
    // The system either reports the size it would need (the text is then empty)
    // or falls back on a folder of its own; never a cut or overrun text.
    EXPECT_TRUE(folder.empty() || (folder.size() < 1024 && folder.back() == '\\')) << folder.size();
    EXPECT_EQ(folder.find("xxxxxxxx"), std::string::npos) << folder;
    RecordProperty("temp_folder_for_a_long_TMP", folder);
}

TEST(MakeTempFileName, CreatesAnEmptyFileNamedFromThePrefix) {
    testsupport::TempDir dir;
    const std::string name = MakeTempFileName(dir.Path(), "TMP");
    EXPECT_TRUE(std::regex_match(name, TempNameIn(dir.Path()))) << name;
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(fs::file_size(name), 0u);
    // A folder given with its separator is not doubled, and names never repeat.
    const std::string second = MakeTempFileName(dir.Path() + "\\", "TMP");
    EXPECT_TRUE(std::regex_match(second, TempNameIn(dir.Path()))) << second;
    EXPECT_NE(second, name);
    // Only the first three characters of a longer prefix are used.
    EXPECT_TRUE(std::regex_match(MakeTempFileName(dir.Path(), "TMPLONG"), TempNameIn(dir.Path())));
}

TEST(MakeTempFileName, EmptyFolderMeansTheTemporaryFolder) {
    testsupport::TempDir dir;
    ScopedTempVariables env(dir.Path());
    const std::string name = MakeTempFileName("", "TMP");
    EXPECT_TRUE(std::regex_match(name, TempNameIn(dir.Path()))) << name;
    EXPECT_NE(::GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(MakeTempFileName, AFolderThatCannotHoldItRaisesTheCreateText) {
    testsupport::TempDir dir;
    const std::string file = dir.WriteFile("file", 1);
    for (const std::string& folder : {dir / "absent", file}) {
        try {
            const std::string made = MakeTempFileName(folder, "TMP");
            ADD_FAILURE() << "no error raised for " << folder << ", made " << made;
        } catch (const platform::Exception& error) {
            const std::string text = error.what();
            EXPECT_TRUE(std::regex_match(text, std::regex("Impossible de créer le fichier \"" + Escaped(folder) +
                                                          R"(\\TMPxxxx\.tmp"\. \S.*)")))
                << text;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
