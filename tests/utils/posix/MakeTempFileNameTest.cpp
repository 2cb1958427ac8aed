/*
 * Checks how temporary files are placed and created on a POSIX host: the folder comes from TMPDIR
 * when that is absolute, else it is /tmp, and the file is created at once, empty and for its owner
 * alone. ScopedTmpDir changes the environment of the whole process, so each use is confined to a
 * block or a test.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Exception.h"
#include "support/TempDir.h"
#include "utils/FileTools.h"
#include "utils/WinInfos.h"

namespace fs = std::filesystem;

namespace {

// Sets TMPDIR for one test and puts the old value back.
class ScopedTmpDir {
public:
    // A null value removes the variable. The old text is copied first, because setenv may
    // invalidate the pointer getenv returned.
    explicit ScopedTmpDir(const char* value) {
        if (const char* old = std::getenv("TMPDIR")) FOld = old;
        if (value) ::setenv("TMPDIR", value, 1); else ::unsetenv("TMPDIR");
    }
    ~ScopedTmpDir() {
        if (FOld.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", FOld.c_str(), 1);
    }

private:
    std::string FOld;
};

TEST(GetTempDirectory, FollowsAbsoluteTmpdirElseTmp) {
    {
        ScopedTmpDir env("/var/tmp");
        EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
    }
    {
        ScopedTmpDir env("relative/dir");
        EXPECT_EQ(GetTempDirectory(), "/tmp/");
    }
    {
        ScopedTmpDir env(nullptr);
        EXPECT_EQ(GetTempDirectory(), "/tmp/");
    }
}

TEST(MakeTempFileName, CreatesAnEmptyPrivateFileNamedFromThePrefix) {
    testsupport::TempDir dir;
    const std::string name = MakeTempFileName(dir.Path(), "TMP");
    EXPECT_TRUE(std::regex_match(name, std::regex(dir.Path() + "/TMP[0-9A-F]{4}\\.tmp"))) << name;
    struct stat info {};
    // lstat does not follow links, so a link to a regular file would fail the next check.
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A folder given with its separator is not doubled.
    const std::string second = MakeTempFileName(dir.Path() + "/", "TMP");
    EXPECT_EQ(second.find("//"), std::string::npos);
    EXPECT_NE(second, name);
}

TEST(MakeTempFileName, EmptyFolderMeansTheTemporaryFolder) {
    testsupport::TempDir dir;
    // Declared after dir, so TMPDIR is put back before dir is destroyed.
    ScopedTmpDir env(dir.Path().c_str());
    const std::string name = MakeTempFileName("", "TMP");
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.Path()));
    EXPECT_TRUE(fs::is_regular_file(name));
}

TEST(MakeTempFileName, MissingFolderRaisesTheCreateText) {
    testsupport::TempDir dir;
    const std::string missing = dir.Path() + "/absent";
    try {
        MakeTempFileName(missing, "TMP");
        FAIL() << "no error raised";
    } catch (const platform::Exception& error) {
        const std::string text = error.what();
        // The message names the file that was tried, not just the folder, and ends with the
        // system's text for a missing path.
        EXPECT_TRUE(std::regex_match(text, std::regex("Impossible de créer le fichier \"" + missing +
                                                      "/TMP[0-9A-F]{4}\\.tmp\"\\. No such file or directory")))
            << text;
    }
}

TEST(MakeTempFileName, NeverWritesThroughAPlantedLink) {
    testsupport::TempDir dir;
    // Ten bytes, so that emptying the file through a link would show in its size at the end.
    const std::string target = dir.WriteFile("victim", 10);
    // Links planted on many of the names the routine may choose: it must pass
    // over them, never create or empty a file through them.
    for (int n = 1; n <= 0xFFFF; n += 97) {
        // A step of 97 plants 676 links, from TMP0001.tmp on, and leaves most four-digit names
        // free.
        char name[32];
        std::snprintf(name, sizeof name, "/TMP%04X.tmp", n);
        fs::create_symlink(target, dir.Path() + name);
    }
    for (int i = 0; i < 50; ++i) {
        const std::string made = MakeTempFileName(dir.Path(), "TMP");
        EXPECT_FALSE(fs::is_symlink(made)) << made;
    }
    EXPECT_EQ(fs::file_size(target), 10u);
}

}  // namespace
