// The real program where no thread can be started (a thread limit, a cgroup's
// pids.max): a test that needs one does not start, says why, and leaves
// nothing behind; a test that needs none runs as always.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct TCase {
    const char* name;
    const char* arguments;  // the drive or folder follows
    int exitCode;
    const char* lineStart;  // "" for none
};

TEST(RefusedThread, ATestThatNeedsAThreadDoesNotStartAndLeavesNothing) {
    testsupport::TmpfsMount drive(4 * 524288);
    SKIP_UNLESS_MOUNTED(drive);
    testsupport::TempDir output;
    const std::string threadLine =
        std::string("[Erreur] Création du fichier: Erreur de création de thread : ") + std::strerror(EAGAIN);
    const TCase cases[] = {
        {"checked free-space test", "--espace-libre %s --verifier", 2, threadLine.c_str()},
        {"unchecked free-space test", "--espace-libre %s", 0, ""},
        {"analysis", "--analyser %s", 2, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments = c.arguments;
        arguments.replace(arguments.find("%s"), 2, drive.Path());
        const std::string out = output / "out";
        const std::string err = output / "err";
        // Under AddressSanitizer the shim comes before its runtime: allowed here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C ASAN_OPTIONS='" + asanOptions +
                                    "' LD_PRELOAD=" REFUSE_THREADS_LIBRARY " " DISKTEST_PROGRAM " " + arguments + " >" +
                                    out + " 2>" + err + " </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << Contents(err);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << Contents(out) << Contents(err);
        const std::string text = Contents(out);
        if (*c.lineStart != '\0') {
            EXPECT_NE(text.find(std::string(c.lineStart) + "\n"), std::string::npos) << text;
        }
        if (c.exitCode == 2) {
            EXPECT_NE(Contents(err).find("disktest"), std::string::npos);
        }
        EXPECT_TRUE(std::filesystem::is_empty(drive.Path())) << "a temporary file was left";
    }
}

}  // namespace
