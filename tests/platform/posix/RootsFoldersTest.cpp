// The folder that root keeps its journals in: made only along a path that root
// alone holds, from "/" down, never through a link or a folder that another
// user may change. As root, in folders of the test's own under /run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/DurableFile.h"
#include "platform/Exception.h"

namespace {

namespace fs = std::filesystem;

// A root-owned folder of the test's own in /run (root's, 0755): what lies under it is what each case makes.
class RootsFolders : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can own the folders root keeps its files in";
        char name[] = "/run/disktest-roots-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        FBase = name;
        ::chmod(FBase.c_str(), 0755);
    }
    void TearDown() override {
        if (!FBase.empty()) fs::remove_all(FBase);
    }
    std::string FBase;
};

TEST_F(RootsFolders, AreMadeReadableByAllWhateverTheUmaskAndTakenAgain) {
    const mode_t before = ::umask(077);
    EXPECT_NO_THROW(platform::MakeRootsFolders(FBase + "/var/lib/disktest/journaux"));
    ::umask(before);
    for (const std::string folder : {"/var", "/var/lib", "/var/lib/disktest", "/var/lib/disktest/journaux"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((FBase + folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
    }
    EXPECT_NO_THROW(platform::MakeRootsFolders(FBase + "/var/lib/disktest/journaux"));
}

TEST_F(RootsFolders, AreRefusedAlongALinkOrAFolderThatAnotherMayChange) {
    fs::create_directory(FBase + "/vrai");
    fs::create_directory_symlink(FBase + "/vrai", FBase + "/lien");
    fs::create_directory(FBase + "/groupe");
    ::chmod((FBase + "/groupe").c_str(), 0775);
    fs::create_directory(FBase + "/autrui");
    ASSERT_EQ(::chown((FBase + "/autrui").c_str(), 65534, 65534), 0);
    struct Case {
        std::string path, unsafe;
    };
    for (const Case& attempt : {Case{FBase + "/lien/journaux", FBase + "/lien"},
                                Case{FBase + "/groupe/journaux", FBase + "/groupe"},
                                Case{FBase + "/autrui/journaux", FBase + "/autrui"},
                                Case{FBase + "/vrai/../lien/journaux", FBase + "/vrai/.."},
                                Case{"relatif/journaux", "relatif/journaux"}}) {
        SCOPED_TRACE(attempt.path);
        try {
            platform::MakeRootsFolders(attempt.path);
            ADD_FAILURE() << "not refused";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(std::string(error.Message()).rfind("Le dossier \"" + attempt.unsafe + "\" n'est pas sûr", 0), 0u)
                << error.Message();
        }
    }
    EXPECT_TRUE(fs::is_empty(FBase + "/vrai"));
    EXPECT_TRUE(fs::is_empty(FBase + "/groupe"));
    EXPECT_TRUE(fs::is_empty(FBase + "/autrui"));
}

// /tmp, which anyone may write to, is no place for root's files, whatever lies below it.
TEST_F(RootsFolders, AreRefusedUnderAFolderThatAnyoneMayWriteTo) {
    EXPECT_THROW(platform::MakeRootsFolders("/tmp/disktest-journaux-de-root"), platform::Exception);
    EXPECT_FALSE(fs::exists("/tmp/disktest-journaux-de-root"));
}

}  // namespace
