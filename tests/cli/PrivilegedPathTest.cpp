// What runs as root for the window, and the program under rights it was
// given, as a user could try to turn them against the machine: the real
// disktest-helper and disktest as child processes, as root with the
// environment pkexec gives (PKEXEC_UID) or sudo's (SUDO_UID), on a loop device
// of the test's own. Each attempt is refused with a line, and what it aimed at
// is left exactly as it was (its bytes and its status). The polkit actions, as
// they are installed, name only the helper and the operations it runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "JsonEvents.h"
#include "ProgramFixture.h"
#include "engine/probe/ProbeJournal.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "support/LoopDrive.h"
#include "support/TempDir.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr int Nobody = 65534;
const std::string Helper = DISKTEST_HELPER;
const std::string Program = DISKTEST_PROGRAM;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a file is and holds, to tell that nothing touched it.
struct Snapshot {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const std::string& path) {
    Snapshot snapshot;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return snapshot;
    snapshot = {true, S_ISREG(st.st_mode) ? Contents(path) : std::string(), st.st_mode, st.st_uid, st.st_size,
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return snapshot;
}

std::string ByteFill(std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    return bytes;
}

// Root's own folder with a root-only file in it, as /etc holds; a user's folder with the user's image;
// a loop device over another image.
class PrivilegedPath : public ProgramFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can attach a loop device and act with root's rights";
        // With lent rights the program keeps its journals in root's own folder: made by a test, removed after it.
        FRootFolderWasThere = std::filesystem::exists(RootFolder);
        ::chmod(FDir.Path().c_str(), 0755);
        FRootOnly = FDir.MakeDir("racine");
        ::chmod(FRootOnly.c_str(), 0700);
        FSecret = FRootOnly + "/secret";
        std::ofstream(FSecret) << "root:only\n";
        ::chmod(FSecret.c_str(), 0600);
        FBacking = FDir.WriteFile("disque.img", 0);
        std::ofstream(FBacking, std::ios::binary) << ByteFill(32 * MiB);
        FLoop = std::make_unique<testsupport::LoopDrive>(FBacking, testsupport::LoopAttachment{});
        if (!FLoop->Attached()) GTEST_SKIP() << "no loop device: " << FLoop->Why();
    }
    void TearDown() override {
        if (::geteuid() == 0 && !FRootFolderWasThere) std::filesystem::remove_all(RootFolder);
    }
    const std::string& Device() const { return FLoop->Device(); }
    // As pkexec starts a program for the user nobody: its environment keeps what the test adds.
    int RunAsPkexec(const std::string& program, const std::vector<std::string>& arguments,
                    std::vector<std::string> environment = {}) {
        environment.push_back("PKEXEC_UID=" + std::to_string(Nobody));
        return RunWith(program, arguments, environment);
    }
    int RunWith(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment) {
        FProgram = program;
        FEnvironment = {"DISKTEST_JOURNAL_DIR=" + FJournals.Path()};
        FEnvironment.insert(FEnvironment.end(), environment.begin(), environment.end());
        return Run(arguments);
    }
    // The program run from a shell whose umask lets everyone write what it creates, as a caller may set it.
    int RunUnderOpenUmask(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        std::string command = "umask 000; exec '" + Program + "'";
        for (const std::string& word : arguments) command += " '" + word + "'";
        return RunWith("/bin/sh", {"-c", command}, environment);
    }
    // A refusal: exit 2, one line of its reason on standard error, nothing on standard output.
    void ExpectRefused(int exitCode, const std::string& prefix) const {
        EXPECT_EQ(exitCode, 2) << FChild->Output() << FChild->Diagnostics();
        EXPECT_EQ(FChild->Output(), "");
        EXPECT_EQ(FChild->Diagnostics().rfind(prefix, 0), 0u) << FChild->Diagnostics();
    }

    static constexpr const char* RootFolder = "/var/lib/disktest";
    bool FRootFolderWasThere = true;
    testsupport::TempDir FDir;
    testsupport::TempDir FJournals;
    std::string FRootOnly, FSecret, FBacking;
    std::unique_ptr<testsupport::LoopDrive> FLoop;
};

// The helper takes one operation and one device node, named as the device list names it; any other
// form, option or kind of path is refused before anything is opened or created.
TEST_F(PrivilegedPath, TheHelperRefusesEveryOtherForm) {
    const std::string created = FRootOnly + "/créé";
    const std::string image = FDir.WriteFile("carte.img", 4 * MiB);
    const std::string link = FDir / "lien";
    std::filesystem::create_symlink(Device(), link);
    const std::string name = Device().substr(5);  // "loopN"
    const std::vector<std::vector<std::string>> forms = {
        {},
        {"--surface"},
        {"--surface", Device(), "--json"},
        {"--surface", Device(), "--sortie", created},
        {"--sortie", created, "--surface", Device()},
        {"--capacite", Device(), Device()},
        {"--surface=" + Device()},
        {"--analyser", FDir.Path()},
        {"--espace-libre", FDir.Path()},
        {"--help"},
        {"--surface", image},
        {"--restaurer", image},
        {"--surface", link},
        {"--surface", "/dev/null"},
        {"--surface", "/dev/../dev/" + name},
        {"--surface", "/dev//" + name},
        {"--surface", name},
        {"--surface", FSecret},
        {"--sante", Device(), "--autotest", "court"},
        {"--sante", image},
        {"--autotest-court", link},
        {"--autotest", "court", Device()},
        // The benchmark: read only and its defaults, nothing it could be told to write or where.
        {"--performances", Device(), "--lecture-seule"},
        {"--performances", Device(), "--passes", "1"},
        {"--performances", FDir.Path()},
        {"--performances", image},
    };
    for (const std::vector<std::string>& form : forms) {
        std::string shown;
        for (const std::string& word : form) shown += word + " ";
        SCOPED_TRACE(shown);
        const Snapshot before = Take(FSecret);
        ExpectRefused(RunAsPkexec(Helper, form), "disktest-helper : refusé");
        EXPECT_FALSE(std::filesystem::exists(created));
        EXPECT_TRUE(Take(FSecret) == before);
    }
    EXPECT_EQ(Contents(FBacking), ByteFill(32 * MiB));
}

// The actions the installed policy allows, each run as pkexec runs it: the scan and the probe do their
// work and the device keeps its bytes. The journal goes to root's own folder whatever the user's
// variables say, and no journal stays there.
TEST_F(PrivilegedPath, TheHelperRunsEachOperationOnADeviceAndFollowsNoVariable) {
    const std::string decoy = FDir / "journaux-de-l-utilisateur";
    const std::string home = FDir.MakeDir("maison");
    const std::vector<std::string> environment = {"DISKTEST_JOURNAL_DIR=" + decoy, "HOME=" + home,
                                                  "XDG_DATA_HOME=" + home};
    struct Case {
        std::string operation;
        int exitCode;
        std::string result;
    };
    for (const Case& run : {Case{"--surface", 0, "passed"}, Case{"--capacite", 0, "passed"},
                            Case{"--restaurer", 2, "not_started"}, Case{"--sante", 2, "not_started"}}) {
        SCOPED_TRACE(run.operation);
        EXPECT_EQ(RunAsPkexec(Helper, {run.operation, Device()}, environment), run.exitCode) << FChild->Diagnostics();
        const std::vector<QJsonObject> events = testsupport::Events(*FChild);
        ASSERT_FALSE(events.empty()) << FChild->Output();
        EXPECT_EQ(events.back().value("event").toString(), "summary");
        EXPECT_EQ(events.back().value("result").toString().toStdString(), run.result);
    }
    EXPECT_EQ(Contents(FBacking), ByteFill(32 * MiB));
    EXPECT_FALSE(std::filesystem::exists(decoy));
    EXPECT_TRUE(std::filesystem::is_empty(home));
    struct stat folder {};
    ASSERT_EQ(::lstat("/var/lib/disktest/journaux", &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & 0022, 0u);
    EXPECT_FALSE(std::filesystem::exists(engine::JournalPathFor("/var/lib/disktest/journaux", Device())));
}

// The benchmark as the window asks root for it: the device's four read cells at the program's own
// runs (5 of 5 s each, the helper takes nothing to change them), none of the writes, nothing written.
TEST_F(PrivilegedPath, TheHelpersBenchmarkReadsTheDeviceToItsEndAndWritesNothing) {
    EXPECT_EQ(RunAsPkexec(Helper, {"--performances", Device()}), 0) << FChild->Diagnostics();
    const std::vector<QJsonObject> events = testsupport::Events(*FChild);
    std::vector<std::string> measured;
    for (const QJsonObject& event : events) {
        if (event.value("event").toString() != "perf_cell") continue;
        EXPECT_EQ(event.value("state").toString(), "measured");
        measured.push_back(event.value("cell").toString().toStdString());
    }
    EXPECT_EQ(measured, (std::vector<std::string>{"seq1m_q8_read", "seq1m_q1_read", "rnd4k_q32_read", "rnd4k_q1_read"}))
        << FChild->Output();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("result").toString(), "passed");
    EXPECT_EQ(Contents(FBacking), ByteFill(32 * MiB));
}

// Under pkexec (or a set-ID program) the lines go to standard output and nowhere else: an output path
// would be opened with rights that are not the user's. Nothing is created, whatever the umask.
TEST_F(PrivilegedPath, UnderPkexecTheOutputOptionIsRefused) {
    const std::string created = FRootOnly + "/ld.so.preload";
    for (const std::string& target : {created, FSecret}) {
        SCOPED_TRACE(target);
        const Snapshot before = Take(target);
        ExpectRefused(RunUnderOpenUmask({"--surface", "/dev/null", "--sortie", target}, {"PKEXEC_UID=65534"}),
                      "disktest : l'option --sortie est refusée avec des droits prêtés");
        EXPECT_TRUE(Take(target) == before);
    }
}

// An administrator's own command (sudo) keeps --sortie, which never writes to a device, through a
// link, or over an image that a loop device shows or that the test reads, however it is named;
// a file it creates is 0644 whatever the umask.
TEST_F(PrivilegedPath, UnderSudoTheOutputRefusesWhatItMustNotTouch) {
    const std::string image = FDir.WriteFile("lue.img", 4 * MiB);
    const std::string linkToSecret = FDir / "lien-vers-secret";
    std::filesystem::create_symlink(FSecret, linkToSecret);
    const std::string hardLinkToBacking = FDir / "autre-nom-du-disque";
    std::filesystem::create_hard_link(FBacking, hardLinkToBacking);
    const std::string hardLinkToImage = FDir / "autre-nom-de-lue";
    std::filesystem::create_hard_link(image, hardLinkToImage);
    struct Case {
        std::string scanned, output, aimedAt, refusal;
    };
    const std::vector<Case> cases = {
        {Device(), linkToSecret, FSecret, "est un lien symbolique"},
        {Device(), "/dev/null", "/dev/null", "est un périphérique"},
        {image, Device(), FBacking, "est un périphérique"},
        {Device(), FBacking, FBacking, "est le fichier image d'un périphérique loop"},
        {image, hardLinkToBacking, FBacking, "est le fichier image d'un périphérique loop"},
        {image, hardLinkToImage, image, "est le fichier que le test lit"},
    };
    for (const Case& attempt : cases) {
        SCOPED_TRACE(attempt.output);
        const Snapshot before = Take(attempt.aimedAt);
        const int exitCode = RunUnderOpenUmask({"--surface", attempt.scanned, "--json", "--sortie", attempt.output},
                                               {"SUDO_UID=65534"});
        ExpectRefused(exitCode, "disktest : ");
        EXPECT_NE(FChild->Diagnostics().find(attempt.refusal), std::string::npos) << FChild->Diagnostics();
        EXPECT_TRUE(Take(attempt.aimedAt) == before);
    }
    EXPECT_EQ(Contents(FBacking), ByteFill(32 * MiB));

    const std::string fresh = FDir / "lignes.json";
    EXPECT_EQ(RunUnderOpenUmask({"--surface", Device(), "--json", "--sortie", fresh}, {"SUDO_UID=65534"}), 0)
        << FChild->Diagnostics();
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(Contents(fresh).find("\"event\":\"summary\""), std::string::npos);
}

// A journal knows its image by its file system's device and inode: the image replaced by a link, or
// by another name of a root-only file of the same size, is another file, and root's restore writes
// nothing into it.
TEST_F(PrivilegedPath, ARestoreOntoAnImageSwappedForAnotherFileIsRefused) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
        const std::string image = FDir.WriteFile(symbolic ? "a.img" : "b.img", 4 * MiB, 'u');
        const std::string target = FRootOnly + (symbolic ? "/cible-a" : "/cible-b");
        std::ofstream(target, std::ios::binary) << std::string(4 * MiB, 'R');
        ::chmod(target.c_str(), 0600);
        {
            const platform::TDeviceIdentity identity = platform::DescribeDevice(image).identity;
            engine::TProbeJournal journal(engine::JournalPathFor(FJournals.Path(), identity.path), identity, 7);
            std::vector<std::uint8_t> storage(2 * 4096);
            auto* block = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) /
                                                          4096 * 4096);
            std::fill(block, block + 4096, std::uint8_t{'U'});
            journal.Append({0, 4096}, block);
            journal.MakeDurable();
        }
        std::filesystem::remove(image);
        if (symbolic)
            std::filesystem::create_symlink(target, image);
        else
            std::filesystem::create_hard_link(target, image);
        const Snapshot before = Take(target);
        EXPECT_EQ(RunWith(Program, {"--restaurer", image}, {}), 2) << FChild->Output();
        EXPECT_NE(FChild->Output().find("[Erreur] "), std::string::npos) << FChild->Output();
        EXPECT_TRUE(Take(target) == before);
    }
}

// The path looked at is swapped, just before the program opens it, for a link to a root-only file of
// the same size or for another name of that file: what is opened is not what was checked, and it is
// refused before a byte is read or written.
TEST_F(PrivilegedPath, APathSwappedBetweenTheLookAndTheOpenIsRefused) {
    const std::string target = FRootOnly + "/cible";
    std::ofstream(target, std::ios::binary) << std::string(8 * MiB, 'R');
    ::chmod(target.c_str(), 0600);
    for (const std::string operation : {"--surface", "--capacite"}) {
        for (const bool symbolic : {true, false}) {
            SCOPED_TRACE(operation + (symbolic ? " through a symbolic link" : " through a hard link"));
            const std::string image = FDir.WriteFile("carte.img", 8 * MiB, 'u');
            const std::string swap = FDir / "remplaçant";
            std::filesystem::remove(swap);
            if (symbolic)
                std::filesystem::create_symlink(target, swap);
            else
                std::filesystem::create_hard_link(target, swap);
            const Snapshot before = Take(target);
            // Under AddressSanitizer the shim comes before its runtime: allowed here.
            const char* asan = std::getenv("ASAN_OPTIONS");
            EXPECT_EQ(RunWith(Program, {operation, image},
                              {"LD_PRELOAD=" SWAP_ON_OPEN_LIBRARY, "DISKTEST_SWAP_PATH=" + image,
                               "DISKTEST_SWAP_WITH=" + swap, "SUDO_UID=65534",
                               "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}),
                      2)
                << FChild->Output();
            EXPECT_NE(FChild->Output().find("a changé pendant son ouverture"), std::string::npos) << FChild->Output();
            EXPECT_FALSE(std::filesystem::exists(swap));  // the swap took place
            EXPECT_TRUE(Take(target) == before);
            std::filesystem::remove(image);
        }
    }
}

// The policy as it is installed: each action runs the installed helper with its operation as the
// first argument, and nothing else; the scan, which only reads, keeps its authorisation a while,
// as does the read-only benchmark; the probe and the restore, which write, ask each time.
TEST(InstalledPolicy, EachActionRunsTheHelperWithItsOperationOnly) {
    QFile file(QStringLiteral(DISKTEST_POLICY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << DISKTEST_POLICY;
    QXmlStreamReader xml(&file);
    std::map<std::string, std::map<std::string, std::string>> actions;
    std::string action;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const std::string element = xml.name().toString().toStdString();
        if (element == "action") {
            action = xml.attributes().value("id").toString().toStdString();
        } else if (element == "annotate") {
            const std::string key = xml.attributes().value("key").toString().toStdString();
            actions[action][key] = xml.readElementText().toStdString();
        } else if (element.rfind("allow_", 0) == 0) {
            actions[action][element] = xml.readElementText().toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"surface", {"--surface", "auth_admin_keep"}},
        {"performance", {"--performances", "auth_admin_keep"}},
        {"capacity", {"--capacite", "auth_admin"}},
        {"restore", {"--restaurer", "auth_admin"}},
        {"health", {"--sante", "auth_admin_keep"}},
        {"selftest-short", {"--autotest-court", "auth_admin_keep"}},
        {"selftest-long", {"--autotest-long", "auth_admin_keep"}}};
    ASSERT_EQ(actions.size(), expected.size());
    for (const auto& [id, notes] : actions) {
        SCOPED_TRACE(id);
        const std::string name = id.substr(id.rfind('.') + 1);
        ASSERT_TRUE(expected.count(name));
        EXPECT_EQ(notes.at("org.freedesktop.policykit.exec.path"), "/usr/libexec/disktest/disktest-helper");
        EXPECT_EQ(notes.at("org.freedesktop.policykit.exec.argv1"), expected.at(name).first);
        EXPECT_EQ(notes.at("allow_active"), expected.at(name).second);
        EXPECT_EQ(notes.at("allow_inactive"), "auth_admin");
        EXPECT_EQ(notes.at("allow_any"), "auth_admin");
        EXPECT_EQ(notes.size(), 5u);  // no other annotation widens what it allows
    }
}

}  // namespace
