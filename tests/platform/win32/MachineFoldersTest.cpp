// The folder where the elevated helper keeps its journals: the one the system
// names, made the administrators' alone, and refused when it or its parent is
// not. On Windows these run as an administrator, as the helper does.
//
// Wine keeps no owner nor rules of a file of its own: it shows a folder's Unix
// owner as the account that runs it (another Unix owner as Anonymous) and the
// mode's bits as rules for that account and for Everyone. What it can show is
// checked under it: a folder anyone may write to, a folder of another owner
// (scripts/test-windows.sh makes one: DISKTEST_FOREIGN_FOLDER), a file in a
// folder's place. The rules the folders are given, a reparse point, and that an
// ordinary user may not write there only real Windows shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/MachineFolders.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"
#include "support/TempDir.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <winioctl.h>

using namespace platform;

namespace {

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string KnownProgramData() {
    PWSTR known = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, known, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, known, -1, narrow.data(), length, nullptr, nullptr);
    ::CoTaskMemFree(known);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// A folder made as a user might make it, then given the rules `sddl` says (Wine applies the umask to the rules a
// folder is created with, not to those set later).
bool MakeFolderWith(const std::string& path, const char* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::CreateDirectoryA(path.c_str(), nullptr) ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL rules = nullptr;
    const bool set = ::GetSecurityDescriptorDacl(descriptor, &present, &rules, &defaulted) &&
                     ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, rules, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return set;
}

bool MakeFile(const std::string& path) {
    const platform::win32::UniqueHandle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What `call` raised, or "" when it raised nothing.
template <typename Call>
std::string Raised(Call call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

// The owner, whether the rules are protected, and each rule: "SID mask flags" (what was inherited marked so).
struct TRules {
    std::string owner;
    bool protectedRules = false;
    std::vector<std::string> rules;
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text)) return "?";
    std::string copy = text;
    ::LocalFree(text);
    return copy;
}

TRules RulesOf(const std::string& path) {
    TRules found;
    PSID owner = nullptr;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &rules, nullptr, &descriptor) != ERROR_SUCCESS)
        return found;
    found.owner = SidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    found.protectedRules = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; rules != nullptr && i < rules->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(rules, i, &ace);
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        char text[64];
        std::snprintf(text, sizeof text, " %s%lx %x", allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? "" : "type? ",
                      static_cast<unsigned long>(allowed->Mask), allowed->Header.AceFlags);
        found.rules.push_back(SidText(const_cast<DWORD*>(&allowed->SidStart)) + text);
    }
    ::LocalFree(descriptor);
    return found;
}

// A junction at `link` to `target`, or false when the file system makes none.
bool MakeJunction(const std::string& link, const std::string& target) {
    if (!::CreateDirectoryA(link.c_str(), nullptr)) return false;
    const platform::win32::UniqueHandle folder(::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                             nullptr));
    std::wstring substitute = L"\\??\\";
    for (const char c : target) substitute += static_cast<wchar_t>(c);  // an ASCII path: the temporary folder's
    const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER's mount point form: tag, length, reserved, then the names' offsets and lengths.
    std::vector<unsigned char> data(8 + 8 + bytes + 2 * sizeof(wchar_t));
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD length = static_cast<WORD>(data.size() - 8);
    const WORD names[4] = {0, bytes, static_cast<WORD>(bytes + sizeof(wchar_t)), 0};
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &length, 2);
    std::memcpy(data.data() + 8, names, 8);
    std::memcpy(data.data() + 16, substitute.data(), bytes);
    DWORD returned = 0;
    const bool made = folder.Valid() && ::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                                         static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    if (!made) ::RemoveDirectoryA(link.c_str());
    return made;
}

}  // namespace

TEST(MachineFolders, TheJournalFolderIsTheOneTheSystemNamesWhateverTheEnvironmentSays) {
    const std::string known = KnownProgramData();
    ASSERT_FALSE(known.empty());
    testsupport::TempDir elsewhere;
    for (const char* variable : {"ProgramData", "ALLUSERSPROFILE"})
        ASSERT_TRUE(::SetEnvironmentVariableA(variable, elsewhere.Path().c_str()));
    const std::string folder = MachineJournalFolder();
    for (const char* variable : {"ProgramData", "ALLUSERSPROFILE"}) ::SetEnvironmentVariableA(variable, known.c_str());
    EXPECT_EQ(folder, known + "\\disktest\\journaux");
}

TEST(MachineFolders, MakesTheFolderAndItsParentThenTakesThemAsTheyAre) {
    testsupport::TempDir dir;
    const std::string folder = dir / "disktest\\journaux";
    EXPECT_EQ(Raised([&] { MakeMachineFolders(folder); }), "");
    EXPECT_TRUE(IsFolder(dir / "disktest"));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(MakeFile(folder + "\\a.journal"));  // the helper's journal goes there
    EXPECT_EQ(Raised([&] { MakeMachineFolders(folder); }), "");
}

// Full control to SYSTEM and the Administrators, the owners; the users may list each folder; a journal made in
// the folder is the administrators' alone. Wine shows none of it (see above).
TEST(MachineFolders, TheRulesGivenAreTheAdministratorsWithTheUsersListing) {
    if (UnderWine()) GTEST_SKIP() << "Wine keeps no rules of its own: only real Windows shows them";
    testsupport::TempDir dir;
    const std::string folder = dir / "disktest\\journaux";
    ASSERT_EQ(Raised([&] { MakeMachineFolders(folder); }), "");
    ASSERT_TRUE(MakeFile(folder + "\\a.journal"));
    for (const std::string& made : {dir / "disktest", folder}) {
        SCOPED_TRACE(made);
        const TRules rules = RulesOf(made);
        EXPECT_EQ(rules.owner, "S-1-5-32-544");
        EXPECT_TRUE(rules.protectedRules);
        // SID, rights, flags: 3 for the folders and files within, 10 inherited.
        EXPECT_EQ(rules.rules,
                  (std::vector<std::string>{"S-1-5-18 1f01ff 3", "S-1-5-32-544 1f01ff 3", "S-1-5-32-545 1200a9 0"}));
    }
    EXPECT_EQ(RulesOf(folder + "\\a.journal").rules, (std::vector<std::string>{"S-1-5-18 1f01ff 10", "S-1-5-32-544 1f01ff 10"}));
}

TEST(MachineFolders, RefusesAFolderOrAParentThatIsNotTheAdministratorsAlone) {
    constexpr char AdministratorsOnly[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    constexpr char OpenToEveryone[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)";
    struct TCase {
        const char* name;
        const char* parent;  // the parent's rules when a user made it, or nullptr for a file in its place
        const char* folder;  // the same for the folder; "" when it is not there
        bool parentRefused;
        const char* reason;
    };
    const TCase cases[] = {
        {"the parent open to everyone", OpenToEveryone, "", true, "une règle permet à S-1-1-0 d'y écrire"},
        {"the folder open to everyone", AdministratorsOnly, OpenToEveryone, false, "une règle permet à S-1-1-0 d'y écrire"},
        {"a file in the parent's place", nullptr, "", true, "ce n'est pas un dossier"},
        {"a file in the folder's place", AdministratorsOnly, nullptr, false, "ce n'est pas un dossier"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string parent = dir / "disktest";
        const std::string folder = parent + "\\journaux";
        ASSERT_TRUE(c.parent != nullptr ? MakeFolderWith(parent, c.parent) : MakeFile(parent));
        if (c.folder == nullptr) {
            ASSERT_TRUE(MakeFile(folder));
        } else if (c.folder[0] != '\0') {
            ASSERT_TRUE(MakeFolderWith(folder, c.folder));
        }
        const std::string raised = Raised([&] { MakeMachineFolders(folder); });
        EXPECT_NE(raised.find("Le dossier \"" + (c.parentRefused ? parent : folder) + "\" n'est pas sûr"), std::string::npos)
            << raised;
        EXPECT_NE(raised.find(c.reason), std::string::npos) << raised;
        // Nothing is made in a parent that is refused.
        if (c.parentRefused) {
            EXPECT_FALSE(Exists(folder));
        }
    }
}

TEST(MachineFolders, RefusesAParentOfAnotherOwner) {
    const char* foreign = std::getenv("DISKTEST_FOREIGN_FOLDER");
    if (foreign == nullptr || foreign[0] == '\0')
        GTEST_SKIP() << "no folder of another owner: scripts/test-windows.sh makes one when it runs as root";
    const std::string folder = std::string(foreign) + "\\journaux";
    const std::string raised = Raised([&] { MakeMachineFolders(folder); });
    EXPECT_NE(raised.find("Le dossier \"" + std::string(foreign) + "\" n'est pas sûr"), std::string::npos) << raised;
    EXPECT_NE(raised.find("son propriétaire est"), std::string::npos) << raised;
    EXPECT_FALSE(Exists(folder));
}

TEST(MachineFolders, RefusesAParentThatIsAJunction) {
    testsupport::TempDir dir;
    const std::string target = dir / "ailleurs";
    ASSERT_TRUE(::CreateDirectoryA(target.c_str(), nullptr));
    const std::string parent = dir / "disktest";
    if (!MakeJunction(parent, target)) GTEST_SKIP() << "no junction can be made here (Wine makes none)";
    const std::string raised = Raised([&] { MakeMachineFolders(parent + "\\journaux"); });
    EXPECT_NE(raised.find("c'est un point d'analyse"), std::string::npos) << raised;
    EXPECT_FALSE(Exists(target + "\\journaux"));
}
