// The command line as a user meets it: the real program as a child process,
// with no display at all, on real drives (tmpfs, the faulty file system).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "ProgramFixture.h"
#include "faultfs/FaultFsMount.h"
#include "support/FolderNames.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

namespace {

constexpr long long Block = 524288;
// The usual number of the unprivileged "nobody" user on Linux; ChildProcess takes it as the group
// too.
constexpr int Nobody = 65534;

using testsupport::ChildProcess;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The path stands twice in the line, as context and in the message. The system's reason comes from
// strerror in this process, so it matches the child, which runs with LC_ALL=C, as long as the
// tests have not switched to another language.
std::string OpenErrorLine(const std::string& path, int error) {
    return "[Erreur] Test du fichier " + path + ": Impossible d'ouvrir le fichier \"" + path + "\". " +
           std::strerror(error);
}

// The line gives no system reason, so it fits both a read that fails and a file that ends before
// its announced size.
std::string ReadErrorLine(const std::string& path) {
    return "[Erreur] Test du fichier " + path + ": Erreur de lecture du flux";
}

class CommandLine : public ProgramFixture {};

// One command line that must be refused: exit code 2, a message on standard error and nothing on
// standard output.
struct BadUsage {
    std::vector<std::string> arguments;
    const char* message;              // what standard error starts with
    const char* advice = nullptr;     // and what else it says
};

// Each message is compared as a prefix. A row that ends in a line feed therefore pins the whole
// first line, and an unwanted "voulez-vous dire" after an unknown option would fail it; a row
// without one leaves the end of the line open.
TEST_F(CommandLine, BadUsageEndsWithCode2AndAFrenchMessage) {
    // Several rows combine a device path with a misplaced option and expect the complaint about
    // the option, so the rules on options have to win over whatever state the device is in.
    const std::vector<BadUsage> cases = {
        {{"--json"},
         "disktest : aucun test demandé (--analyser, --espace-libre, --disque, --surface, --capacite, --restaurer, --sante ou --performances)\n"},
        {{"--inconnue"}, "disktest : option inconnue : --inconnue\n"},
        // Neither Qt's nor the program's: told, not left to a window that would ignore them.
        {{"-v"}, "disktest : option inconnue : -v\n"},
        {{"-platform"}, "disktest : option inconnue : -platform\n"},  // Qt's, but without its value
        {{"fichier.img"}, "disktest : argument inattendu : fichier.img\n"},
        // A slip names the option meant.
        {{"--surfce", "/dev/sdb"}, "disktest : option inconnue : --surfce (voulez-vous dire --surface ?)\n"},
        {{"--analyse=/"}, "disktest : option inconnue : --analyse=/ (voulez-vous dire --analyser ?)\n"},
        {{"--analyser", "/", "--vérifier"}, "disktest : option inconnue : --vérifier (voulez-vous dire --verifier ?)\n"},
        {{"-capacite", "/dev/sdb"}, "disktest : option inconnue : -capacite (voulez-vous dire --capacite ?)\n"},
        {{"--jsno"}, "disktest : option inconnue : --jsno (voulez-vous dire --json ?)\n"},
        {{"--verbose"}, "disktest : option inconnue : --verbose\n"},  // another word, not a slip
        {{"--json", "--analyser", "/", "--json"}, "disktest : l'option --json est donnée deux fois\n"},
        {{"--verifier", "--espace-libre", "/", "--verifier"}, "disktest : l'option --verifier est donnée deux fois\n"},
        {{"--sortie", "a", "--surface", "/dev/sdb", "--sortie", "b"}, "disktest : l'option --sortie est donnée deux fois\n"},
        {{"--analyser"}, "disktest : l'option --analyser demande un argument"},
        {{"--espace-libre="}, "disktest : l'option --espace-libre demande un argument"},
        {{"--analyser", "/", "--disque", "/"}, "disktest : un seul test à la fois : --analyser ou --disque"},
        {{"--analyser", "/", "en-trop"}, "disktest : argument inattendu : en-trop"},
        {{"--json=oui", "--analyser", "/"}, "disktest : l'option --json ne prend pas d'argument"},
        {{"--analyser", "/dossier/introuvable"}, "disktest : le dossier « /dossier/introuvable » est introuvable"},
        {{"--analyser", "/etc/hostname"}, "disktest : « /etc/hostname » n'est pas un dossier"},
        {{"--espace-libre", "/chemin/introuvable"}, "disktest : le chemin « /chemin/introuvable » est introuvable"},
        {{"--espace-libre", "/", "--espace-libre", "/tmp"}, "disktest : l'option --espace-libre est donnée deux fois"},
        {{"--analyser", "/", "--verifier"},
         "disktest : l'option --verifier ne s'applique qu'à --espace-libre et --disque"},
        {{"--sante"}, "disktest : l'option --sante demande un argument"},
        {{"--sante", "/dev/sdz", "--verifier"}, "disktest : l'option --verifier ne s'applique qu'à --espace-libre et --disque"},
        {{"--surface", "/dev/sdz", "--autotest", "court"}, "disktest : l'option --autotest ne s'applique qu'à --sante\n"},
        {{"--sante", "/dev/sdz", "--autotest", "moyen"},
         "disktest : l'option --autotest prend « court » ou « long », pas « moyen »\n"},
        {{"--sante", "/dev/sdz", "--autotest"}, "disktest : l'option --autotest demande un argument"},
        {{"--sante", "/dev/sdz", "--autotest=long", "--autotest=court"}, "disktest : l'option --autotest est donnée deux fois"},
        {{"--sante", "/dev/sdz", "--autotset=long"}, "disktest : option inconnue : --autotset=long (voulez-vous dire --autotest ?)"},
        // The benchmark's options: with it only, each value within its bounds, once.
        {{"--performances", "/", "--verifier"},
         "disktest : l'option --verifier ne s'applique qu'à --espace-libre et --disque (la mesure des performances"},
        {{"--analyser", "/", "--passes", "3"}, "disktest : l'option --passes ne s'applique qu'à --performances\n"},
        {{"--surface", "/dev/sdb", "--lecture-seule"},
         "disktest : l'option --lecture-seule ne s'applique qu'à --performances\n"},
        {{"--performances", "/", "--taille", "1X"}, "disktest : taille invalide : « 1X »"},
        {{"--performances", "/", "--taille", "8M"}, "disktest : taille invalide : « 8M »"},
        {{"--performances", "/", "--taille", "512"}, "disktest : taille invalide : « 512 »"},
        {{"--performances", "/", "--passes", "0"}, "disktest : nombre de passes invalide : « 0 »"},
        {{"--performances", "/", "--passes=101"}, "disktest : nombre de passes invalide : « 101 »"},
        {{"--performances", "/", "--duree", "0.05"}, "disktest : durée invalide : « 0.05 »"},
        {{"--performances", "/", "--duree", "2,5"}, "disktest : durée invalide : « 2,5 »"},
        {{"--performances", "/", "--duree"}, "disktest : l'option --duree demande un argument"},
        {{"--performances", "/", "--passes", "2", "--passes", "3"}, "disktest : l'option --passes est donnée deux fois"},
        {{"--performances", "/dev/sdb", "--lecture-seule", "--taille", "1G"},
         "disktest : l'option --taille ne s'applique pas à --lecture-seule"},
        {{"--performances", "/", "--sortie", "x"}, "disktest : l'option --sortie ne s'applique qu'à --surface"},
        {{"--performances", "/proc/self"}, "disktest : « /proc » est un système de fichiers du système, pas un disque"},
        {{"--performances", "/chemin/introuvable"}, "disktest : le chemin « /chemin/introuvable » est introuvable"},
        // No display and no option: the window cannot open, and says how to do without it.
        {{}, "disktest : aucun affichage trouvé (DISPLAY et WAYLAND_DISPLAY sont vides)",
         "Les tests se lancent aussi sans fenêtre : disktest --analyser DOSSIER, --espace-libre DISQUE,\n"
         "--disque DISQUE, --surface PERIPHERIQUE, --capacite PERIPHERIQUE, --restaurer PERIPHERIQUE,\n"
         "--sante PERIPHERIQUE ou --performances DISQUE (voir « disktest --help »).\n"},
        {{"-style=fusion", "-reverse"}, "disktest : aucun affichage trouvé"},  // Qt's own options: the window
        // Kernel file systems are no drives: /dev is held in memory, /proc refuses files.
        {{"--espace-libre", "/dev/null"}, "disktest : « /dev » est un système de fichiers du système, pas un disque"},
        {{"--disque", "/proc/self"}, "disktest : « /proc » est un système de fichiers du système, pas un disque"},
    };
    for (const BadUsage& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(Run(c.arguments), 2);
        EXPECT_TRUE(StartsWith(FChild->Diagnostics(), c.message)) << FChild->Diagnostics();
        if (c.advice != nullptr) {
            EXPECT_NE(FChild->Diagnostics().find(c.advice), std::string::npos) << c.advice;
        }
        // Errors go to standard error alone; a program reading standard output must not take a
        // refusal for a result.
        EXPECT_EQ(FChild->Output(), "");
    }
    // The row with /dev/null names a path on /dev, so a refusal that came too late would have left
    // a file there. "TMP" is how the names of the fill's temporary files begin.
    for (const std::string& name : testsupport::SortedNames("/dev"))
        EXPECT_FALSE(StartsWith(name, "TMP")) << "a temporary file was made in /dev: " << name;
}

// No argument, or Qt's own options alone: the window, which a platform of Qt's
// choosing opens without any display; it keeps running where a command would have ended.
TEST_F(CommandLine, QtsOwnOptionsOpenTheWindow) {
    // The window gets a home, a configuration folder and a journal folder of its own, so that it
    // does not depend on the files of whoever runs the tests, nor touch them.
    testsupport::TempDir home;
    FEnvironment = {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.Path(), "XDG_RUNTIME_DIR=" + home.Path(),
                    "DISKTEST_JOURNAL_DIR=" + home.Path()};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-platform", "offscreen"}, {"-style=fusion", "-platform", "offscreen", "-reverse"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        Start(arguments);
        // A refused command ends well within this second, so a process still alive afterwards
        // counts as an open window.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Zeroed beforehand because, with WNOHANG and a child still running, waitid succeeds and
        // si_pid is 0.
        siginfo_t ended{};  // left to be reaped by the child's end
        // WNOWAIT looks at the child without collecting it. The destructor of ChildProcess can
        // then still kill and reap a process number that belongs to it.
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(FChild->Pid()), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(ended.si_pid, 0) << "ended at once: " << FChild->Diagnostics();
        EXPECT_EQ(FChild->Output(), "");
        // Qt may print warnings of its own on a machine without a display, so only the program's
        // own prefix is ruled out.
        EXPECT_EQ(FChild->Diagnostics().find("disktest :"), std::string::npos) << FChild->Diagnostics();
        FChild.reset();  // killed
    }
}

TEST_F(CommandLine, HelpAndVersion) {
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(FChild->Output(), "disktest 1.0.0\n");
    EXPECT_EQ(Run({"--help"}), 0);
    // Copied now, because the runs below write their output over this one; -h then has to give the
    // same text byte for byte.
    const std::string help = FChild->Output();
    // Besides the options, the help must name the exit codes that later tests check: 130 after
    // SIGINT, 143 after SIGTERM and 141 when the output is closed.
    for (const char* option :
         {"--analyser DOSSIER", "--espace-libre DISQUE", "--disque DISQUE", "--sortie FICHIER", "--json", "-h, --help",
          "130", "143", "141"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(FChild->Diagnostics(), "");
    // -h is --help, not a window, wherever it stands.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-h"}, {"--analyser", "/", "-h"}}) {
        // The second command is a complete analysis request with -h after it. The help has to win,
        // or the program would start reading the whole of "/".
        EXPECT_EQ(Run(arguments), 0) << FChild->Diagnostics();
        EXPECT_EQ(FChild->Output(), help);
    }
}

TEST_F(CommandLine, SoundDrivePassesWithoutAnyDisplay) {
    // 4 * 2 blocks of 512 KiB are 4 MiB, the 4.00 Mo that the summary must give as both written
    // and read back.
    testsupport::TmpfsMount drive(4 * Block * 2);
    // Mounting takes rights that a machine may refuse; the test is then skipped instead of failing
    // for a reason unrelated to the program.
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    // Any path on the drive names the drive.
    ::mkdir((drive.Path() + "/sous-dossier").c_str(), 0755);

    EXPECT_EQ(Run({"--espace-libre", drive.Path() + "/sous-dossier"}), 0) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 1u) << FChild->Output();
    // The comparison stops before the duration, which changes from run to run.
    EXPECT_TRUE(StartsWith(lines[0], "Test de l'espace libre : réussi — 4.00 Mo écrits, 4.00 Mo relus en ")) << lines[0];
    EXPECT_EQ(FChild->Diagnostics(), "");  // no progress line into a file
    // The folder made above is all that may remain at the root: the fill has to delete what it
    // wrote.
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{"sous-dossier"});
}

TEST_F(CommandLine, FaultyTreeGivesTheErrorLinesOfTheWindowAndCode1) {
    // One entry for each case: a sound file, a file with a read error at byte 600000, which is
    // inside its second block, a link to nothing, and a file that announces 5000 bytes but gives
    // 1000. The leading digits put the names in the order in which the error lines are expected.
    testsupport::FaultFsMount drive("file 1-sound " + std::to_string(Block + 7) +
                                    "\n"
                                    "dir 2-folder\n"
                                    "file 2-folder/faulty " + std::to_string(3 * Block) + " eio=600000+1\n"
                                    "link 3-gone nowhere\n"
                                    "file 4-short 5000 short=1000\n");
    if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();

    EXPECT_EQ(Run({"--analyser", drive.Path()}), 1) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    // Three failures and the summary make four lines; the sound file must not produce one.
    ASSERT_EQ(lines.size(), 4u) << FChild->Output();
    EXPECT_EQ(lines[0], ReadErrorLine(drive / "2-folder/faulty"));
    EXPECT_EQ(lines[1], OpenErrorLine(drive / "3-gone", ENOENT));
    EXPECT_EQ(lines[2], ReadErrorLine(drive / "4-short"));
    // The four files include the link that could not be opened. The bytes are those of the sound
    // file alone: 524288 + 7 is 524295, and divided by 1024 that gives 512.01. The first block of
    // the faulty file and the 1000 bytes of the short one are not in the figure.
    EXPECT_TRUE(StartsWith(lines[3], "Analyse des fichiers : échec — 4 fichier(s), 512.01 Ko lus en ")) << lines[3];
    EXPECT_EQ(drive.Changes(), std::vector<std::string>{}) << "the analysis changed the drive";
}

TEST_F(CommandLine, JsonGivesOneObjectPerLine) {
    // The only file fails from its first byte, while the free space has no fault. The two halves
    // of --disque thus end differently, which shows that each gets a result of its own.
    testsupport::FaultFsMount drive("capacity " + std::to_string(6 * Block) + "\nfile faulty 3000 eio=0+1\n");
    if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();

    // The exit code is 1 although the second test passes: one failed half is enough.
    EXPECT_EQ(Run({"--disque", drive.Path(), "--json"}), 1) << FChild->Diagnostics();
    std::vector<std::string> events;
    std::vector<QJsonObject> summaries;
    for (const std::string& line : FChild->OutputLines()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        // Each line must parse by itself, since a reader of such a stream takes it line by line.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        ASSERT_TRUE(document.isObject()) << line;
        const QJsonObject object = document.object();
        events.push_back(object.value("event").toString().toStdString());
        if (events.back() == "summary") summaries.push_back(object);
        if (events.back() == "error") {
            // The "line" member has to hold the same words as the plain output, so the same helper
            // builds the expected text.
            EXPECT_EQ(object.value("line").toString().toStdString(), ReadErrorLine(drive / "faulty"));
        }
    }
    // --disque runs an analysis and then a free-space test, and each announces its start.
    EXPECT_EQ(std::count(events.begin(), events.end(), "test_started"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "error"), 1);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].value("test").toString(), "analysis");
    EXPECT_EQ(summaries[0].value("result").toString(), "failed");
    EXPECT_EQ(summaries[0].value("files").toInt(), 1);
    EXPECT_EQ(summaries[1].value("test").toString(), "free_space");
    EXPECT_EQ(summaries[1].value("result").toString(), "passed");
    // How much fits depends on what the file system keeps for itself, so the test asks for equal
    // amounts, and below for more than zero, not for a fixed size.
    EXPECT_EQ(summaries[1].value("bytes_written").toInteger(), summaries[1].value("bytes_read").toInteger());
    EXPECT_GT(summaries[1].value("bytes_written").toInteger(), 0);
}

TEST_F(CommandLine, ACheckedFillStopsEarlyOnADriveThatWrapsAndSaysSo) {
    // It claims 64 MiB and keeps 12.
    const std::string description = "capacity " + std::to_string(128 * Block) + "\ncounterfeit " +
                                    std::to_string(24 * Block) + "\n";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // Mounted again for each format, so that the second run does not begin on a drive the
        // first has already filled and overwritten.
        testsupport::FaultFsMount drive(description);
        if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();
        std::vector<std::string> arguments = {"--espace-libre", drive.Path(), "--verifier"};
        if (json) arguments.push_back("--json");
        EXPECT_EQ(Run(arguments), 1) << FChild->Diagnostics();
        std::vector<std::string> events, texts;
        QJsonObject stop;
        // Both formats are brought down to one list of texts: plain lines as they are, and from
        // JSON the "line" member of an event or the "text" of the summary. The checks after the
        // loop can then be the same for both.
        for (const std::string& line : FChild->OutputLines()) {
            if (!json) {
                texts.push_back(line);
                continue;
            }
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            events.push_back(object.value("event").toString().toStdString());
            if (events.back() == "early_stop") stop = object;
            if (object.contains("line")) texts.push_back(object.value("line").toString().toStdString());
            if (events.back() == "summary") texts.push_back(object.value("text").toString().toStdString());
        }
        // Searched for instead of taken at a fixed place, since other lines may come before it.
        const auto early = std::find_if(texts.begin(), texts.end(), [](const std::string& line) {
            return StartsWith(line, "[Erreur] Test de l'espace libre: remplissage arrêté après ");
        });
        ASSERT_NE(early, texts.end()) << FChild->Output();
        EXPECT_NE(early->find("ont été écrasées"), std::string::npos) << *early;
        EXPECT_TRUE(StartsWith(texts.back(), "Test de l'espace libre : échec — ")) << texts.back();
        // The line just before the summary gives the estimate: 24 blocks of 524288 bytes are
        // 12582912 bytes, or 12 MiB, which is what the drive really keeps.
        EXPECT_NE(texts[texts.size() - 2].find("capacité réelle probable : 12.00 Mo (12582912 octets)"), std::string::npos)
            << texts[texts.size() - 2];
        EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
        // The remaining checks concern the early_stop event, which exists in JSON only.
        if (!json) continue;
        EXPECT_EQ(stop.value("reason").toString(), "overwritten");
        // Past its real capacity the drive goes back to its beginning, so the first data found
        // damaged are the first that were written.
        EXPECT_EQ(stop.value("offset").toInteger(), 0);
        // Nothing is overwritten until more than the 24 real blocks have been written, so a stop
        // at or below that amount could not have been caused by wrapping.
        EXPECT_GT(stop.value("bytes_written").toInteger(), 24 * Block);
        // Before the summary, after the line that says it.
        const auto stopAt = std::find(events.begin(), events.end(), "early_stop");
        // If early_stop were missing, its position would be the size of the list, which is not
        // less than that of the summary, and the check would fail as it should.
        EXPECT_LT(stopAt - events.begin(), std::find(events.begin(), events.end(), "summary") - events.begin());
    }
}

// One way of interrupting a free-space test. The exit code follows the shell's custom of 128 plus
// the signal: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
struct Interrupt {
    int signal;
    const char* where;  // "hold-write-after" (fill) or "hold-readback-after"
    int exitCode;
    int largestFile = 0;  // in blocks: the fill is spread over files of this size
    bool verify = false;
    int capacity = 8;  // in blocks
};

class CommandLineInterrupted : public CommandLine, public testing::WithParamInterface<Interrupt> {};

// The drive stops the program at a known byte, the signal is sent while it is stuck there, and
// then the drive lets it go. The signal thus always falls in the intended phase, whatever the
// speed of the machine.
TEST_P(CommandLineInterrupted, StopsAtTheNextBlockAndDeletesItsFile) {
    const Interrupt& c = GetParam();
    std::string description = "capacity " + std::to_string(c.capacity * Block) + "\n" + c.where + " " +
                              std::to_string(3 * Block) + "\nfile kept 100\n";
    // Left out when 0, so that the whole fill goes into one file.
    if (c.largestFile > 0) description += "max-file-size " + std::to_string(c.largestFile * Block) + "\n";
    testsupport::FaultFsMount drive(description);
    if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();
    std::vector<std::string> arguments = {"--espace-libre", drive.Path()};
    if (c.verify) arguments.push_back("--verifier");
    // Started without waiting, because the program has to be signalled while it runs. Being
    // declared after the drive, it is destroyed first: if an assertion ends the test early, the
    // child is killed before the drive goes.
    ChildProcess program(FProgram, arguments, FOutput.Path());
    ASSERT_TRUE(drive.WaitUntilHeld()) << program.Diagnostics();
    ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
    // Sent after the signal: released first, the program could finish the whole test before the
    // signal reached it.
    drive.SetControl("release");

    // Wait gives -2 for a process that a signal killed. An exact 130 or 143 therefore proves that
    // the program caught the signal and ended by itself, which it must do to delete its files.
    EXPECT_EQ(program.Wait(), c.exitCode) << program.Diagnostics();
    const std::vector<std::string> lines = program.OutputLines();
    // An interrupted test still gives its summary, and nothing besides.
    ASSERT_EQ(lines.size(), 1u) << program.Output();
    EXPECT_TRUE(StartsWith(lines[0], "Test de l'espace libre : arrêté — ")) << lines[0];
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{"kept"});
    // Every temporary file it made, it removed.
    std::vector<std::string> created, removed;
    // "create " and "unlink " are both seven characters long, so dropping seven leaves the path in
    // both cases and the two lists can be compared.
    for (const std::string& change : drive.Changes()) {
        if (StartsWith(change, "create /TMP")) created.push_back(change.substr(7));
        if (StartsWith(change, "unlink /TMP")) removed.push_back(change.substr(7));
    }
    // With files of one block, the hold after three blocks finds three files full and a fourth
    // under way. Otherwise a single file takes the whole fill.
    EXPECT_EQ(created.size(), c.largestFile == 1 ? 4u : 1u);
    // Both lists are sorted because files need not be removed in the order in which they were
    // made.
    std::sort(created.begin(), created.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, created);
}

// The values stand in the order of the fields; a row that leaves out the last ones gets a single
// large file, no check and 8 blocks. Between them the rows stop the program while it writes and
// while it reads back, with and without --verifier.
INSTANTIATE_TEST_SUITE_P(Signals, CommandLineInterrupted,
                         testing::Values(Interrupt{SIGINT, "hold-write-after", 130},
                                         Interrupt{SIGTERM, "hold-write-after", 143},
                                         Interrupt{SIGTERM, "hold-readback-after", 143},
                                         // The fourth of the one-block files being filled, checked.
                                         Interrupt{SIGTERM, "hold-write-after", 143, 1, true},
                                         // Checked, during the fill: a piece read back from the medium.
                                         Interrupt{SIGINT, "hold-readback-after", 130, 0, true, 40}));

// The temporary files the faulty file system saw made and removed, sorted.
struct TempFileChanges {
    std::vector<std::string> created, removed;
};

// Taken from the log of changes and not from a listing of the folder, because a file that was made
// and deleted again leaves no trace in a listing.
TempFileChanges TempFilesOf(const testsupport::FaultFsMount& drive) {
    TempFileChanges changes;
    for (const std::string& change : drive.Changes()) {
        if (StartsWith(change, "create /TMP")) changes.created.push_back(change.substr(7));
        if (StartsWith(change, "unlink /TMP")) changes.removed.push_back(change.substr(7));
    }
    std::sort(changes.created.begin(), changes.created.end());
    std::sort(changes.removed.begin(), changes.removed.end());
    return changes;
}

// One way for the reader of the output to disappear. All of them must end with the same exit code
// and leave the drive as it was.
struct ClosedOutput {
    const char* what;
    bool json;
    int linesRead;  // by the reader before it closes the pipe
};

// `disktest ... | true`, `disktest --json ... | head -n 2`: the reader goes away.
TEST_F(CommandLine, AClosedOutputStopsTheTestWhichDeletesItsFile) {
    const ClosedOutput cases[] = {
        {"text, the reader gone at once: the summary line finds it closed", false, 0},
        {"json, the reader gone at once: the first line finds it closed", true, 0},
        {"json, the reader gone after two lines, during the fill", true, 2},
    };
    for (const ClosedOutput& c : cases) {
        SCOPED_TRACE(c.what);
        // The fill waits after three blocks, its first lines in the pipe, until the reader is gone.
        const bool hold = c.linesRead > 0;
        // A file that was there before the test; it must survive the cleaning up.
        std::string description = "capacity " + std::to_string(8 * Block) + "\nfile kept 100\n";
        if (hold) description += "hold-write-after " + std::to_string(3 * Block) + "\n";
        testsupport::FaultFsMount drive(description);
        if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();
        std::vector<std::string> arguments = {"--espace-libre", drive.Path()};
        if (c.json) arguments.push_back("--json");

        int pipeFds[2];
        // Close-on-exec keeps the reading end out of the child. If the child held it, the pipe
        // would still have a reader after the test closed its own, and writing to it would never
        // fail.
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        // Closed before the program starts, so that its very first write already finds no reader.
        if (c.linesRead == 0) ::close(pipeFds[0]);
        testsupport::ChildOptions options;
        options.outputFd = pipeFds[1];
        // The test's copy of the writing end is closed right after this. If it stayed open, the
        // reading loop below would wait for ever should the program end before its two lines.
        ChildProcess program(FProgram, arguments, FOutput.Path(), options);
        ::close(pipeFds[1]);
        if (hold) {
            // Once the drive holds the program, the lines that come before the fill have been
            // written, and the program cannot end before the reader has left.
            ASSERT_TRUE(drive.WaitUntilHeld()) << program.Diagnostics();
        }
        if (c.linesRead > 0) {
            int lines = 0;
            // Read one byte at a time, so that reading stops right after the last line wanted and
            // takes nothing of the next.
            char byte = 0;
            while (lines < c.linesRead && ::read(pipeFds[0], &byte, 1) == 1) lines += byte == '\n' ? 1 : 0;
            EXPECT_EQ(lines, c.linesRead);
            ::close(pipeFds[0]);
        }
        // Released after the reader has gone, so the next line the program writes is bound to meet
        // a closed pipe.
        if (hold) drive.SetControl("release");

        // 141 is 128 + 13, the number of SIGPIPE. It has to be an exit code: ChildProcess restores
        // the signal's default action, and a program killed by it would make Wait return -2 and
        // leave its temporary file behind.
        EXPECT_EQ(program.Wait(), 141) << program.Diagnostics();
        EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{"kept"});
        const TempFileChanges temp = TempFilesOf(drive);
        // One file has to have been created, so that the comparison below cannot pass on two empty
        // lists.
        EXPECT_EQ(temp.created.size(), 1u);
        EXPECT_EQ(temp.removed, temp.created);
    }
}

// `ulimit -f`: a limit on the size of any file the program writes behaves as
// the file system's largest file, so the fill goes on in further files.
TEST_F(CommandLine, AFileSizeLimitSpreadsTheFillOverSeveralFiles) {
    constexpr long long Limit = 8 * Block;  // 4 MiB
    testsupport::TmpfsMount drive(3 * Limit);
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    testsupport::ChildOptions options;
    // A write past this limit raises SIGXFSZ, which by default ends the process, and ChildProcess
    // restores that default. The program must deal with the signal itself to get an error from the
    // write and go on in another file.
    options.fileSizeLimit = Limit;
    // Built here by hand because the limit is passed through ChildOptions.
    FChild = std::make_unique<ChildProcess>(FProgram, std::vector<std::string>{"--espace-libre", drive.Path(), "--json"},
                                            FOutput.Path(), options);

    EXPECT_EQ(FChild->Wait(), 0) << FChild->Diagnostics();
    std::vector<std::string> tempFiles;
    QJsonObject summary;
    for (const std::string& line : FChild->OutputLines()) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (object.value("event") == "temp_file") tempFiles.push_back(object.value("path").toString().toStdString());
        if (object.value("event") == "summary") summary = object;
    }
    // 12 MiB of space in files of at most 4 MiB make three files, each announced by an event of
    // its own.
    EXPECT_EQ(tempFiles.size(), 3u) << FChild->Output();
    EXPECT_EQ(summary.value("result").toString(), "passed");
    // The whole drive must be covered: a fill that gave up at the first limit would report 4 MiB
    // instead of 12.
    EXPECT_EQ(summary.value("bytes_written").toInteger(), 3 * Limit);
    EXPECT_EQ(summary.value("bytes_read").toInteger(), 3 * Limit);
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
}

// Names made to deceive: a line break and a terminal's escape sequence that
// would forge a passed summary and clear the screen, and bytes that are not UTF-8.
TEST_F(CommandLine, HostileFileNamesCannotForgeLinesAndComeBackExactInJson) {
    testsupport::TempDir folder;
    const std::string forged = "a\nTest de l'espace libre : réussi\x1b[2J";
    // None of these three high bytes is valid UTF-8: each 0xE9 announces a sequence of three bytes
    // that does not follow, and 0x9B is a continuation byte without a lead.
    const std::string latin1 = "\xe9t\xe9 \x9b";
    for (const std::string& name : {forged, latin1})  // dangling links: each cannot be opened
        ASSERT_EQ(::symlink("/introuvable", (folder.Path() + "/" + name).c_str()), 0);

    // Both links lead nowhere, so each file gives an error line and the exit code is 1.
    EXPECT_EQ(Run({"--analyser", folder.Path()}), 1) << FChild->Diagnostics();
    const std::string output = FChild->Output();
    // The raw escape byte is looked for in the whole output, as a terminal would obey it wherever
    // it stood.
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    const std::vector<std::string> lines = FChild->OutputLines();
    // Two errors and the summary: the line break inside the first name would have made a fourth
    // line.
    ASSERT_EQ(lines.size(), 3u) << output;
    std::vector<std::string> errorLines(lines.begin(), lines.begin() + 2);
    // The doubled backslashes stand for the visible text the user reads: a backslash and an "n"
    // for the line break, and the hexadecimal value of each byte that cannot be shown.
    std::vector<std::string> expectedLines = {
        OpenErrorLine(folder.Path() + "/a\\nTest de l'espace libre : réussi\\x1b[2J", ENOENT),
        OpenErrorLine(folder.Path() + "/\\xe9t\\xe9 \\x9b", ENOENT)};
    // Sorted on both sides, so that the result does not depend on the order in which the folder
    // gives its entries.
    std::sort(errorLines.begin(), errorLines.end());
    std::sort(expectedLines.begin(), expectedLines.end());
    EXPECT_EQ(errorLines, expectedLines);
    EXPECT_TRUE(StartsWith(lines[2], "Analyse des fichiers : échec — 2 fichier(s)")) << lines[2];

    // JSON: strict UTF-8, and Python's "surrogateescape" gives each name's bytes back.
    EXPECT_EQ(Run({"--analyser", folder.Path(), "--json"}), 1) << FChild->Diagnostics();
    // The Python child writes to the same output folder and would truncate "stdout" before it
    // could read it, so the JSON is first moved to another name.
    const std::string json = FOutput.Path() + "/analyse.json";
    std::filesystem::rename(FOutput.Path() + "/stdout", json);
    // decode('utf-8') is strict: one invalid byte raises an exception, and Python then ends with a
    // code other than 0. With surrogateescape, a byte such as 0xE9 is held as the lone surrogate
    // U+DCE9 and turned back into the byte on encoding. The names are printed in hexadecimal, so
    // that no byte can be altered or break a line on the way here.
    const char* script =
        "import json, sys\n"
        "for line in open(sys.argv[1], 'rb').read().decode('utf-8').splitlines():\n"
        "    event = json.loads(line)\n"
        "    if event['event'] in ('file', 'error'):\n"
        "        name = event['path'] if event['event'] == 'file' else event['context']\n"
        "        print(event['event'], name.encode('utf-8', 'surrogateescape').hex())\n";
    // ChildProcess runs any program; here it serves to run the checker, whose output is read in
    // the same way.
    FChild = std::make_unique<ChildProcess>("/usr/bin/python3", std::vector<std::string>{"-c", script, json}, FOutput.Path());
    ASSERT_EQ(FChild->Wait(), 0) << FChild->Diagnostics();
    const auto hex = [](const std::string& bytes) {
        std::string text;
        // The loop variable is unsigned, or bytes from 0x80 up could give a negative index. 0xE9
        // gives "e" from its high half and "9" from its low half.
        for (unsigned char c : bytes) text += "0123456789abcdef"[c >> 4], text += "0123456789abcdef"[c & 15];
        return text;
    };
    std::vector<std::string> seen = FChild->OutputLines();
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected;
    for (const std::string& name : {forged, latin1}) {
        // The context of an error is the text that stands before the message in the plain line,
        // here with the name's exact bytes instead of escapes.
        expected.push_back("error " + hex("Test du fichier " + folder.Path() + "/" + name));
        // An entry that cannot be opened is still announced by a "file" event, so each name is
        // expected twice.
        expected.push_back("file " + hex(folder.Path() + "/" + name));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

// An ordinary user: the program copied where that user may run it.
class CommandLineAsUser : public CommandLine {
protected:
    void SetUp() override {
        // Changing to another user takes root's rights; without them the child would end with 126
        // before running the program.
        if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
        ::chmod(FProgramFolder.Path().c_str(), 0755);
        // The other user needs to be able to enter this folder and run the copy, hence the modes
        // given around the copying.
        FProgram = FProgramFolder / "disktest";
        std::filesystem::copy_file(DISKTEST_PROGRAM, FProgram);
        ::chmod(FProgram.c_str(), 0755);
        ::chmod(FOutput.Path().c_str(), 0777);
    }
    // A member, so that the copied program stays in place for the whole test.
    testsupport::TempDir FProgramFolder;
};

TEST_F(CommandLineAsUser, TestsADriveItMayWriteAndReportsAFileItCannotRead) {
    // Mode 1777 is that of /tmp: anyone may create files, but may not delete those of others.
    testsupport::TmpfsMount drive(8 * Block, "mode=1777");
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    const std::string folder = drive.Path() + "/arbre";
    ::mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/lisible") << "texte";
    std::ofstream(folder + "/ferme") << "secret";
    ::chmod((folder + "/ferme").c_str(), 0600);  // root's, closed to others

    // Run as the unprivileged user: root would read the closed file whatever its mode, and there
    // would be no error to report.
    EXPECT_EQ(Run({"--analyser", folder}, Nobody), 1) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 2u) << FChild->Output();
    EXPECT_EQ(lines[0], OpenErrorLine(folder + "/ferme", EACCES));
    // Both files are counted, but the five bytes are those of "texte"; the closed file adds none.
    EXPECT_TRUE(StartsWith(lines[1], "Analyse des fichiers : échec — 2 fichier(s), 5.00 octet(s) lus")) << lines[1];

    // The unreadable file has no bearing on a test of the free space, so this second run passes.
    EXPECT_EQ(Run({"--espace-libre", drive.Path()}, Nobody), 0) << FChild->Diagnostics();
    EXPECT_TRUE(StartsWith(FChild->Output(), "Test de l'espace libre : réussi — ")) << FChild->Output();
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{"arbre"});
}

TEST_F(CommandLineAsUser, ADriveItMayNotWriteCannotBeTested) {
    // The root folder belongs to root and only its owner may write there, so the other user cannot
    // create the temporary file.
    testsupport::TmpfsMount drive(8 * Block, "mode=0755");
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    // The code is 2 and not 1: the test never began, and therefore says nothing against the drive.
    EXPECT_EQ(Run({"--espace-libre", drive.Path()}, Nobody), 2);
    EXPECT_TRUE(StartsWith(FChild->Diagnostics(), "disktest : le test de l'espace libre n'a pas pu commencer : "
                                                  "Impossible de créer le fichier"))
        << FChild->Diagnostics();
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
}

// No thread can be made for the check's worker (the user may run no second
// process): the test does not start, says why, and leaves nothing behind,
// rather than abort the program with its temporary file left.
TEST_F(CommandLineAsUser, AnUnforeseenFailureStillDeletesTheTemporaryFile) {
    testsupport::TmpfsMount drive(8 * Block, "mode=1777");
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    testsupport::ChildOptions options;
    // A user of the test's own, with no process anywhere else: the limit counts every process of
    // that user on the machine, and nobody's may be running beside this test.
    options.uid = 1900000000 + static_cast<int>(::getpid() % 100000);
    // The program itself uses up the one process allowed, so creating a thread fails. The user
    // number above lies between 1900000000 and 1900099999, which still fits in an int.
    options.processLimit = 1;
    // Under AddressSanitizer the leak check at the exit needs a thread of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied into a string first, because changing the environment may invalidate the pointer that
    // getenv returned.
    const std::string asanBefore = asan != nullptr ? asan : "";
    ::setenv("ASAN_OPTIONS", (asanBefore + ":detect_leaks=0").c_str(), 1);
    // The child takes its environment from this process at the fork, so the variable can be put
    // back as soon as the constructor returns.
    FChild = std::make_unique<ChildProcess>(
        FProgram, std::vector<std::string>{"--espace-libre", drive.Path(), "--verifier"}, FOutput.Path(), options);
    // A variable that was not set is removed again and not left empty, so later tests find the
    // environment as it was.
    if (asan != nullptr) {
        ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }

    // As with a drive that cannot be written to, a test that could not start ends with 2.
    EXPECT_EQ(FChild->Wait(), 2) << FChild->Diagnostics();
    // The reason is expected on standard output, where the lines of a test go, and not among the
    // usage errors.
    EXPECT_NE(FChild->Output().find("Erreur de création de thread"), std::string::npos) << FChild->Output();
    EXPECT_EQ(testsupport::SortedNames(drive.Path()), std::vector<std::string>{});
}

TEST_F(CommandLine, TwoDrivesAtOnceDoNotInterfere) {
    testsupport::TmpfsMount first(16 * Block);
    testsupport::TmpfsMount second(8 * Block);
    if (!first.Mounted() || !second.Mounted()) GTEST_SKIP() << "no tmpfs: " << first.Why();
    // Both programs write to files named "stdout" and "stderr", so they must not share an output
    // folder.
    testsupport::TempDir secondOutput;
    ChildProcess one(FProgram, {"--espace-libre", first.Path()}, FOutput.Path());
    // Started before the first is waited for, so the two tests can overlap.
    ChildProcess two(FProgram, {"--espace-libre", second.Path()}, secondOutput.Path());
    EXPECT_EQ(one.Wait(), 0) << one.Diagnostics();
    EXPECT_EQ(two.Wait(), 0) << two.Diagnostics();
    // The drives differ in size, 16 blocks or 8 MiB against 8 blocks or 4 MiB, so figures mixed up
    // between the two programs would show.
    EXPECT_TRUE(StartsWith(one.Output(), "Test de l'espace libre : réussi — 8.00 Mo écrits, 8.00 Mo relus")) << one.Output();
    EXPECT_TRUE(StartsWith(two.Output(), "Test de l'espace libre : réussi — 4.00 Mo écrits, 4.00 Mo relus")) << two.Output();
    EXPECT_EQ(testsupport::SortedNames(first.Path()), std::vector<std::string>{});
    EXPECT_EQ(testsupport::SortedNames(second.Path()), std::vector<std::string>{});
}

// The objects of a --json run, in their order.
std::vector<QJsonObject> JsonObjects(const std::vector<std::string>& lines) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // EXPECT and not ASSERT, since the latter cannot be used in a function that returns a
        // value. A bad line is reported and adds an empty object.
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

// A command and the steps it must measure. The first option has to be the one that takes the
// drive, because the path is inserted right after it.
struct SpeedRun {
    std::vector<std::string> options;
    std::vector<std::string> steps;  // the steps measured, in their order
};

// A speed event for every interval of every step, each step from its first
// byte to its last, told after the step's start and before the next; the
// free-space summary gives the slowest of each side.
TEST_F(CommandLine, JsonTellsTheSpeedOfEveryIntervalAndTheSlowest) {
    testsupport::TmpfsMount drive(8 * Block);
    if (!drive.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    // Gives --disque something to read; its 5000 bytes are what the read_files step must reach.
    std::ofstream(drive.Path() + "/kept") << std::string(5000, 'k');
    const std::vector<SpeedRun> cases = {
        {{"--espace-libre"}, {"fill", "read_back"}},
        {{"--espace-libre", "--verifier"}, {"fill", "verify"}},
        {{"--disque"}, {"read_files", "fill", "read_back"}},
    };
    for (const SpeedRun& c : cases) {
        std::vector<std::string> arguments = c.options;
        // {"--espace-libre", "--verifier"} becomes --espace-libre PATH --verifier, followed by
        // --json.
        arguments.insert(arguments.begin() + 1, drive.Path());
        arguments.push_back("--json");
        SCOPED_TRACE(testing::PrintToString(arguments));
        ASSERT_EQ(Run(arguments), 0) << FChild->Diagnostics();
        std::vector<std::string> measured;
        std::map<std::string, long long> reached;  // bytes of the step its intervals reached
        std::map<std::string, long long> slowest;
        std::string stepUnderWay;
        QJsonObject analysis, freeSpace;
        for (const QJsonObject& object : JsonObjects(FChild->OutputLines())) {
            const QString event = object.value("event").toString();
            if (event == "step") stepUnderWay = object.value("step").toString().toStdString();
            // The start of an analysis counts as the start of read_files. For another test the
            // name stays empty until a step event fills it, so a speed told too early fails the
            // comparison below.
            if (event == "test_started") stepUnderWay = object.value("test").toString() == "analysis" ? "read_files" : "";
            // The condition chooses which of the two variables receives the object, as --disque
            // gives a summary for each of its tests.
            if (event == "summary") (object.value("test").toString() == "analysis" ? analysis : freeSpace) = object;
            if (event != "speed") continue;
            const std::string step = object.value("step").toString().toStdString();
            EXPECT_EQ(step, stepUnderWay) << "a speed out of its step";
            EXPECT_EQ(object.value("test").toString(), step == "read_files" ? "analysis" : "free_space");
            // Speeds that follow each other in one step are recorded once. A step that came back
            // after another would appear twice and fail the comparison with the expected list.
            if (measured.empty() || measured.back() != step) measured.push_back(step);
            // A step not seen before starts at 0 in the map, so its first interval must begin at
            // byte 0 and each later one where the previous ended.
            EXPECT_EQ(object.value("from").toInteger(), reached[step]) << step << ": a gap or an overlap";
            reached[step] = object.value("to").toInteger();
            EXPECT_GT(reached[step], object.value("from").toInteger());
            EXPECT_TRUE(object.value("seconds").isDouble());
            EXPECT_GE(object.value("seconds").toDouble(), 0.0);
            const long long speed = object.value("bytes_per_second").toInteger();
            EXPECT_GT(speed, 0);
            // The right side is evaluated before slowest[step] creates its entry, so count is
            // still 0 at the first speed. Without that test, the minimum would start from a new
            // entry's 0 and stay there.
            slowest[step] = slowest.count(step) == 0 ? speed : std::min(slowest[step], speed);
        }
        EXPECT_EQ(measured, c.steps);
        // The last step is the one that reads the fill back, under either of its names.
        const std::string readStep = c.steps.back();
        // The intervals leave no gap, so the end of the last one has to equal the total of the
        // summary.
        EXPECT_EQ(reached["fill"], freeSpace.value("bytes_written").toInteger());
        EXPECT_EQ(reached[readStep], freeSpace.value("bytes_read").toInteger());
        // At least half of the 8-block drive must have been filled, which leaves ample room for
        // the kept file and the file system's own use.
        EXPECT_GE(reached["fill"], 4 * Block);
        // The default of -1 makes a missing or null member differ from any speed measured.
        EXPECT_EQ(freeSpace.value("min_write_bytes_per_second").toInteger(-1), slowest["fill"]);
        EXPECT_EQ(freeSpace.value("min_read_bytes_per_second").toInteger(-1), slowest[readStep]);
        if (!analysis.isEmpty()) {
            EXPECT_EQ(reached["read_files"], 5000);
            // Undefined and not null: the summary of an analysis must not carry this member at
            // all.
            EXPECT_TRUE(analysis.value("min_read_bytes_per_second").isUndefined());
        }
    }

    // As text, the summary line ends with the slowest write.
    ASSERT_EQ(Run({"--espace-libre", drive.Path()}), 0) << FChild->Diagnostics();
    const std::vector<std::string> lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 1u) << FChild->Output();
    const std::size_t slowestAt = lines[0].find(") ; écriture la plus lente : ");
    ASSERT_NE(slowestAt, std::string::npos) << lines[0];
    // The rate has to be the very end of the line, with nothing after its unit.
    EXPECT_TRUE(lines[0].ends_with("o/s")) << lines[0];

    // Nothing written, nothing measured: null.
    testsupport::TmpfsMount full(Block / 2);
    if (!full.Mounted()) GTEST_SKIP() << "no tmpfs: " << full.Why();
    // Half a block is less than one write of the fill, so the test cannot start and the code is 2.
    ASSERT_EQ(Run({"--espace-libre", full.Path(), "--json"}), 2) << FChild->Diagnostics();
    const std::vector<QJsonObject> objects = JsonObjects(FChild->OutputLines());
    ASSERT_FALSE(objects.empty());
    const QJsonObject summary = objects.back();
    EXPECT_EQ(summary.value("result").toString(), "not_started");
    // isNull is false for an absent member, so the summary has to carry the member with the value
    // null.
    EXPECT_TRUE(summary.value("min_write_bytes_per_second").isNull());
    EXPECT_TRUE(summary.value("min_read_bytes_per_second").isNull());
    EXPECT_FALSE(summary.value("text").toString().contains("plus lente"));
    for (const QJsonObject& object : objects) EXPECT_NE(object.value("event").toString(), "speed");
}

// The worker counts slowly (40 ms an entry: 8 s for the tree); SIGINT during
// the first file's read ends the analysis and the count with it.
TEST_F(CommandLine, AnInterruptedAnalysisDoesNotWaitForTheCount) {
    // The held file has two blocks and stops the reading after the first. Its name sorts before
    // the others, so that it is met first.
    std::string description = "slow-stat Nombre%20de%20Fichier 40\nfile 0-held " + std::to_string(2 * Block) +
                              " hold=" + std::to_string(Block) + "\n";
    // With the held file this makes 201 entries; at 40 ms each, counting them takes about 8 s, far
    // more than the 2 s allowed below.
    for (int i = 0; i < 200; ++i) description += "file f" + std::to_string(i) + " 10\n";
    testsupport::FaultFsMount drive(description);
    if (!drive.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << drive.Why();
    ChildProcess program(FProgram, {"--analyser", drive.Path()}, FOutput.Path());
    ASSERT_TRUE(drive.WaitUntilHeld()) << program.Diagnostics();
    // Taken before the signal is sent, so that the time measured covers the whole reaction of the
    // program.
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(program.Pid(), SIGINT), 0);
    drive.SetControl("release");

    EXPECT_EQ(program.Wait(), 130) << program.Diagnostics();
    const auto took = std::chrono::steady_clock::now() - interrupted;
    // The bound lies well under the 8 s of a full count and still leaves room for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(2)) << std::chrono::duration<double>(took).count() << " s after SIGINT";
    const std::vector<std::string> lines = program.OutputLines();
    ASSERT_EQ(lines.size(), 1u) << program.Output();
    EXPECT_TRUE(StartsWith(lines[0], "Analyse des fichiers : arrêté — ")) << lines[0];
}

// --disque reads the drive it tests, not a file system mounted below its root
// nor one that a link leads to; --analyser of the same folder follows them all.
TEST_F(CommandLine, DiskTestStaysOnItsDriveFolderAnalysisFollowsLinks) {
    testsupport::TmpfsMount drive(8 * Block);
    testsupport::TmpfsMount other(Block);
    if (!drive.Mounted() || !other.Mounted()) GTEST_SKIP() << "no tmpfs: " << drive.Why();
    // The files have 7, 40, 80 and 20 bytes. No two selections of them have the same sum, so the
    // bytes in a summary tell exactly which files were read.
    std::ofstream(drive.Path() + "/data") << "contenu";
    // The missing target lies on the tested drive itself, so both commands must report this link.
    std::filesystem::create_symlink(drive.Path() + "/gone", drive.Path() + "/dangling");
    std::filesystem::create_directories(other.Path() + "/folder");
    std::ofstream(other.Path() + "/folder/far") << std::string(40, 'f');
    std::ofstream(other.Path() + "/far-file") << std::string(80, 'f');
    std::filesystem::create_directory_symlink(other.Path() + "/folder", drive.Path() + "/to-other");
    std::filesystem::create_symlink(other.Path() + "/far-file", drive.Path() + "/file-on-other");
    const std::string mounted = drive.Path() + "/mounted";
    ::mkdir(mounted.c_str(), 0755);
    ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // Declared after the drive and so destroyed before it: the inner mount is detached first, even
    // when an assertion ends the test, and does not keep the outer one busy.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mounted};
    // Written after the mount, so that it lands on the mounted file system and not in the folder
    // beneath it.
    std::ofstream(mounted + "/inner") << std::string(20, 'i');

    EXPECT_EQ(Run({"--disque", drive.Path()}), 1) << FChild->Diagnostics();
    std::vector<std::string> lines = FChild->OutputLines();
    // The failed analysis does not stop --disque: its error and its summary are followed by the
    // result of the free space.
    ASSERT_EQ(lines.size(), 3u) << FChild->Output();
    EXPECT_EQ(lines[0], OpenErrorLine(drive.Path() + "/dangling", ENOENT));
    // The data file and the dangling link make two files, and "contenu" has seven bytes. Nothing
    // on the other drive or below the inner mount is counted.
    EXPECT_TRUE(StartsWith(lines[1], "Analyse des fichiers : échec — 2 fichier(s), 7.00 octet(s) lus")) << lines[1];
    EXPECT_TRUE(StartsWith(lines[2], "Test de l'espace libre : réussi — ")) << lines[2];

    EXPECT_EQ(Run({"--analyser", drive.Path()}), 1) << FChild->Diagnostics();
    lines = FChild->OutputLines();
    ASSERT_EQ(lines.size(), 2u) << FChild->Output();
    EXPECT_EQ(lines[0], OpenErrorLine(drive.Path() + "/dangling", ENOENT));
    // Now all are followed: 7 + 40 + 80 + 20 bytes are 147, and the dangling link is the fifth
    // file.
    EXPECT_TRUE(StartsWith(lines[1], "Analyse des fichiers : échec — 5 fichier(s), 147.00 octet(s) lus")) << lines[1];
}

}  // namespace
