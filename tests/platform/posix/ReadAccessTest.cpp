// Whether the user may open a device or an image for reading, asked before a scan.
#include <string>

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ReadAccess.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// CheckReadAccess(path) as the user `uid` gets it, in a child that becomes that user.
int AccessAs(uid_t uid, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(99);
        ::_exit(static_cast<int>(CheckReadAccess(path)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReadAccess, TellsARefusalForRightsFromEverythingElse) {
    testsupport::TempDir folder;
    const std::string image = folder.WriteFile("disque.img", 4096);
    const std::string fifo = folder / "tube";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(CheckReadAccess(image), TReadAccess::Readable);
    // What the scan would not open is no question of rights: a FIFO (never opened, it would block), a folder, /dev/null.
    for (const std::string& path : {fifo, folder.Path(), std::string("/dev/null"), folder / "introuvable.img"})
        EXPECT_EQ(CheckReadAccess(path), TReadAccess::Other) << path;

    if (::geteuid() != 0) GTEST_SKIP() << "only root can ask as another user";
    constexpr uid_t Nobody = 65534;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    EXPECT_EQ(AccessAs(Nobody, image), static_cast<int>(TReadAccess::AccessDenied));
    ASSERT_EQ(::chmod(image.c_str(), 0644), 0);
    EXPECT_EQ(AccessAs(Nobody, image), static_cast<int>(TReadAccess::Readable));
}

}  // namespace
