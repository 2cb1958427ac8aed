#pragma once
// A file that must outlive a crash or a power cut: the capacity probe's
// journal of what it is about to overwrite on a device. Created new (never
// over an existing one, never through a link) and readable by its owner only
// (0600 whatever the umask), since it holds a
// device's data; each Sync puts what was written on the medium, the file's
// name in its folder included. The handle closes with the object.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace platform {

class TDurableFile {
public:
    // Raises Exception with the reason (DriveFullError when the drive is full).
    explicit TDurableFile(const std::string& path);
    ~TDurableFile();
    TDurableFile(const TDurableFile&) = delete;
    TDurableFile& operator=(const TDurableFile&) = delete;

    const std::string& Path() const { return FPath; }
    // Raises "Erreur d'écriture dans le flux. <reason>" (DriveFullError when full).
    void Write(const void* bytes, std::int64_t count);
    // Everything written so far is on the medium when it returns. Raises as Write.
    void Sync();

private:
    std::string FPath;
    std::intptr_t FHandle = -1;
    bool FFolderSynced = false;
};

// Deletes the file and makes its removal durable; "" or the system's reason.
std::string RemoveDurably(const std::string& path);
// Renames `from` over `to` in one step (the old `to` or the new, never neither) and makes it
// durable; "" or the system's reason.
std::string ReplaceDurably(const std::string& from, const std::string& to);

// Creates the folder and its missing parents (the files in it keep their own
// rights: a journal is its owner's alone, but anyone may see that one is
// there, as the window does for a probe that root ran); raises Exception with
// the reason when it cannot.
void MakeFolders(const std::string& path);

// The same for a folder that a process with root's rights keeps its files in
// (/var/lib/disktest/journaux): every folder of the absolute `path`, from "/",
// must be a folder (no link) that root owns and no one else may write to; the
// missing ones are made so (0755). Raises Exception with the user's text when
// one is not. Windows: MakeFolders.
void MakeRootsFolders(const std::string& path);

// The folder where the program keeps data of its own for this user:
// $XDG_DATA_HOME/disktest (~/.local/share/disktest), /var/lib/disktest for
// root; Windows %LOCALAPPDATA%\disktest. With rights it was given
// (RunsWithGivenPrivileges) the environment is not read: the account's own
// home folder, /var/lib/disktest for root.
std::string ProgramDataFolder();

}  // namespace platform
