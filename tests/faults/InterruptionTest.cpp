// The program, run as a user runs it, is asked to end by a signal while a
// test is in the middle of its work on the faulty drive: it ends by itself,
// removes its temporary file, shows no verdict for the interrupted test, and
// changes nothing else on the drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faultfs/FaultFsMount.h"
#include "support/FolderNames.h"
#include "support/TempDir.h"

namespace {

constexpr long long Block = 524288;

// The program as a child process, ended by force should it outlive its test.
class ChildProgram {
public:
    // What it prints goes to `outputFile`, its diagnostics to `outputFile`.err.
    ChildProgram(const std::string& command, const std::string& path, const std::string& outputFile) {
        const std::string diagnosticsFile = outputFile + ".err";
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("DISKTEST_DRIVE_COMMAND", command.c_str(), 1);
            ::setenv("DISKTEST_DRIVE_PATH", path.c_str(), 1);
            const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int diagnostics = ::open(diagnosticsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(output, STDOUT_FILENO);
            ::dup2(diagnostics, STDERR_FILENO);
            ::execl(DISKTEST_DRIVEN_PROGRAM, DISKTEST_DRIVEN_PROGRAM, nullptr);
            ::_exit(127);
        }
        FPid = child;
    }
    ~ChildProgram() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return FPid; }
    // The wait status once it has ended; false if it is still running after a minute.
    bool WaitForEnd(int& status) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t FPid = -1;
};

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Where the program is held, and so stopped: in the analysis (the middle of
// the second block of 1-big), in the fill (its fourth block) or in the read-back
// (its second block).
enum class Where { Analysis, Fill, ReadBack };

struct Case {
    const char* command;  // as DrivenProgram takes it
    Where where;
    int signal;
};

std::string Describe(const Case& c) {
    const char* where[] = {"Analysis", "Fill", "ReadBack"};
    return std::string(c.command) + "_" + where[static_cast<int>(c.where)] + "_" + sigabbrev_np(c.signal);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) { return Describe(info.param); }

void PrintTo(const Case& c, std::ostream* out) { *out << Describe(c); }

std::string DriveHeldIn(Where where) {
    std::string drive = "capacity " + std::to_string(8 * Block) + "\n" + "file 1-big " + std::to_string(4 * Block);
    if (where == Where::Analysis) drive += " hold=" + std::to_string(Block + 1000);
    drive += "\ndir 2-folder\nfile 2-folder/small 100\n";
    if (where == Where::Fill) drive += "hold-write-after " + std::to_string(3 * Block) + "\n";
    if (where == Where::ReadBack) drive += "hold-readback-after " + std::to_string(Block) + "\n";
    return drive;
}

// True once no thread of `pid` has `signal` pending any more: one of them has
// taken it and runs its handler. The test's engine runs on a thread of its
// own, held in a write or a read; the signal may go to another thread, which
// a loaded machine may run only later.
bool SignalTaken(pid_t pid, int signal) {
    const unsigned long long bit = 1ULL << (signal - 1);
    const auto pending = [bit](const std::string& status, const std::string& field) {
        std::ifstream file(status);
        for (std::string line; std::getline(file, line);)
            if (line.rfind(field, 0) == 0) return (std::stoull(line.substr(field.size()), nullptr, 16) & bit) != 0;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string proc = "/proc/" + std::to_string(pid);
        bool any = pending(proc + "/status", "ShdPnd:");
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task"))
            any = any || pending(task.path().string() + "/status", "SigPnd:");
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Interruption : public testing::TestWithParam<Case> {};

TEST_P(Interruption, ProgramEndsCleanlyAndLeavesTheDriveAsItWas) {
    const Case& param = GetParam();
    testsupport::FaultFsMount drive(DriveHeldIn(param.where));
    if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();
    testsupport::TempDir outputFolder;
    const std::string output = outputFolder / "output";
    ChildProgram program(param.command, drive.Path(), output);
    ASSERT_GT(program.Pid(), 0);

    ASSERT_TRUE(drive.WaitUntilHeld()) << "the program never reached the drive; it printed:\n"
                                       << testing::PrintToString(Lines(output));
    ASSERT_EQ(::kill(program.Pid(), param.signal), 0);
    ASSERT_TRUE(SignalTaken(program.Pid(), param.signal));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its handler's few instructions
    drive.SetControl("release");
    int status = 0;
    ASSERT_TRUE(program.WaitForEnd(status)) << "the program did not end after " << sigabbrev_np(param.signal);

    // It ended by itself, with its worker released: a thread left running would abort it.
    const std::string diagnostics = testing::PrintToString(Lines(output + ".err"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << diagnostics;
    EXPECT_EQ(WEXITSTATUS(status), 0) << diagnostics;
    const std::vector<std::string> shown = Lines(output);
    const std::string command = param.command;
    // The interrupted test shows no verdict; after an interrupted analysis the
    // disk test's free-space part never starts.
    const bool analysisCompleted = command == "disk" && param.where != Where::Analysis;
    const std::vector<std::string> expected = {"started=" + command,
                                               analysisCompleted ? "analysis=Réussi" : "analysis=Pas de résultat",
                                               "freespace=Pas de résultat", "running=0"};
    EXPECT_EQ(shown, expected) << diagnostics;

    EXPECT_EQ(testsupport::SortedNames(drive.Path()), (std::vector<std::string>{"1-big", "2-folder"}));
    EXPECT_EQ(testsupport::SortedNames(drive / "2-folder"), std::vector<std::string>{"small"});
    const std::vector<std::string> changes = drive.Changes();
    if (param.where != Where::Analysis) {
        ASSERT_FALSE(changes.empty());
        const std::string created = changes.front();
        ASSERT_EQ(created.rfind("create /TMP", 0), 0u) << created;
        const std::string tempName = created.substr(7);
        EXPECT_EQ(changes.back(), "unlink " + tempName);
        for (const std::string& change : changes)
            EXPECT_NE(change.find(" " + tempName), std::string::npos) << "changed something else: " << change;
    } else {
        EXPECT_EQ(changes, std::vector<std::string>{}) << "an analysis changed the drive";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption,
                         testing::Values(Case{"freespace", Where::Fill, SIGTERM}, Case{"freespace", Where::Fill, SIGINT},
                                         Case{"freespace", Where::Fill, SIGHUP},
                                         Case{"freespace", Where::ReadBack, SIGTERM},
                                         Case{"analyse", Where::Analysis, SIGTERM}, Case{"analyse", Where::Analysis, SIGINT},
                                         Case{"analyse", Where::Analysis, SIGHUP},
                                         Case{"disk", Where::Analysis, SIGHUP}, Case{"disk", Where::Fill, SIGTERM}),
                         CaseName);

}  // namespace
