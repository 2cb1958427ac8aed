#include "platform/MachineFolders.h"

#include <memory>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

namespace platform {

namespace {

constexpr std::string_view NoProgramData = "Le système ne nomme pas le dossier des données des programmes (ProgramData). %s";
constexpr std::string_view FolderNotAdministrators =
    "Le dossier \"%s\" n'est pas sûr pour les journaux de la sonde : %s. Il doit être un vrai dossier, au système ou aux "
    "administrateurs, modifiable par eux seuls.";
constexpr std::string_view IsReparsePoint = "c'est un point d'analyse (un lien, une jonction)";
constexpr std::string_view IsNoFolder = "ce n'est pas un dossier";
constexpr std::string_view OwnedBy = "son propriétaire est %s";
constexpr std::string_view NoRules = "il n'a aucune règle d'accès : tous peuvent y écrire";
constexpr std::string_view WritableBy = "une règle permet à %s d'y écrire";
constexpr std::string_view UnknownRule = "une de ses règles est d'un type inconnu (%s)";
constexpr std::string_view RulesUnread = "ses règles n'ont pas pu être lues (%s)";

// SYSTEM and the Administrators may do anything, in the folder and in all it will hold; the users may list the
// folder and pass through it, not open what it holds. Protected: nothing comes from the folder above.
constexpr char FolderRules[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)";

// What lets its holder add, remove or rename something in a folder, or change who may.
constexpr ACCESS_MASK WritingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

struct TLocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(sid, &text)) return "?";
    const std::unique_ptr<char, TLocalFree> held(text);
    return text;
}

// Wine keeps no owner nor rules of a file of its own: it shows the Unix owner as the account that runs it and the
// mode's bits as rules. There that account stands for the administrators (Wine's users are administrators), and
// the mode (another owner, a folder anyone may write to) is what can be checked.
bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whoever may hold the folders: SYSTEM, the Administrators (and under Wine the account that runs this process).
class TTrusted {
public:
    TTrusted() {
        for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
            std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
            DWORD size = static_cast<DWORD>(sid.size());
            if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) FSids.push_back(std::move(sid));
        }
        if (UnderWine()) AddThisAccount();
    }

    bool Holds(PSID sid) const {
        for (const std::vector<unsigned char>& trusted : FSids)
            if (::EqualSid(sid, const_cast<unsigned char*>(trusted.data()))) return true;
        return false;
    }

private:
    void AddThisAccount() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        const win32::UniqueHandle owned(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return;
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
        FSids.emplace_back(static_cast<unsigned char*>(sid), static_cast<unsigned char*>(sid) + ::GetLengthSid(sid));
    }

    std::vector<std::vector<unsigned char>> FSids;
};

bool OnlyTakesAway(BYTE aceType) {
    return aceType == ACCESS_DENIED_ACE_TYPE || aceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           aceType == ACCESS_DENIED_CALLBACK_ACE_TYPE || aceType == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Why the folder open as `folder` is not the administrators' alone; "" when it is.
std::string WhyNotAdministrators(HANDLE folder, const TTrusted& trusted) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag))
        return SystemErrorText(static_cast<int>(::GetLastError()));
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::string(IsReparsePoint);
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::string(IsNoFolder);
    PSID owner = nullptr;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &rules, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return FormatText(RulesUnread, {SystemErrorText(static_cast<int>(error))});
    const std::unique_ptr<void, TLocalFree> held(descriptor);
    if (owner == nullptr || !trusted.Holds(owner)) return FormatText(OwnedBy, {SidText(owner)});
    if (rules == nullptr) return std::string(NoRules);
    for (DWORD i = 0; i < rules->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(rules, i, &ace)) return FormatText(RulesUnread, {SystemErrorText(static_cast<int>(::GetLastError()))});
        const BYTE type = static_cast<const ACE_HEADER*>(ace)->AceType;
        if (OnlyTakesAway(type)) continue;
        if (type != ACCESS_ALLOWED_ACE_TYPE) return FormatText(UnknownRule, {std::to_string(type)});
        // Inherited by what the folder will hold as much as for the folder itself: a journal created there takes it.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        const PSID holder = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & WritingRights) != 0 && !trusted.Holds(holder)) return FormatText(WritableBy, {SidText(holder)});
    }
    return {};
}

}  // namespace

std::string MachineJournalFolder() {
    PWSTR known = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> held(known, &::CoTaskMemFree);
    const int size = SUCCEEDED(result) && known != nullptr
                         ? ::WideCharToMultiByte(CP_UTF8, 0, known, -1, nullptr, 0, nullptr, nullptr)
                         : 0;
    if (size <= 1)
        throw Exception(FormatText(NoProgramData, {SystemErrorText(static_cast<int>(FAILED(result) ? HRESULT_CODE(result)
                                                                                                 : ERROR_PATH_NOT_FOUND))}));
    std::string folder(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, known, -1, folder.data(), size, nullptr, nullptr);
    folder.resize(static_cast<std::size_t>(size) - 1);
    if (folder.back() != '\\') folder += '\\';
    return folder + "disktest\\journaux";
}

void MakeMachineFolders(const std::string& folder) {
    const std::size_t separator = folder.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0 || separator + 1 == folder.size())
        throw Exception(FormatText(texts::FolderCreateError, {folder, SystemErrorText(ERROR_INVALID_NAME)}));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(FolderRules, SDDL_REVISION_1, &descriptor, nullptr))
        throw Exception(FormatText(texts::FolderCreateError, {folder, SystemErrorText(static_cast<int>(::GetLastError()))}));
    const std::unique_ptr<void, TLocalFree> held(descriptor);
    const TTrusted trusted;
    // The parent first: nothing is made in a folder that someone else may change.
    for (const std::string& part : {folder.substr(0, separator), folder}) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        if (!::CreateDirectoryA(part.c_str(), &attributes)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                throw Exception(FormatText(texts::FolderCreateError, {part, SystemErrorText(static_cast<int>(error))}));
        }
        // Looked at on the handle, never through a reparse point: what is checked is the folder itself.
        const win32::UniqueHandle handle(::CreateFileA(part.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                       OPEN_EXISTING,
                                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const std::string why = handle.Valid() ? WhyNotAdministrators(handle.Get(), trusted)
                                               : SystemErrorText(static_cast<int>(::GetLastError()));
        if (!why.empty()) throw Exception(FormatText(FolderNotAdministrators, {part, why}));
    }
}

}  // namespace platform
