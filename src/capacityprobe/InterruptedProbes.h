#pragma once
// The probes that were interrupted: the journals they left, found at start so
// that the window offers to restore their devices. The command line keeps a
// user's journals in the user's data folder and root's in
// /var/lib/disktest/journaux (a root child's, run through pkexec), listable by
// anyone; on Windows the elevated helper keeps its own in
// %ProgramData%\disktest\journaux, which the users may list, not read. The
// device's path is in the journal's name.
#include <QString>
#include <vector>

struct TJournalFolder {
    QString path;
    bool administrator = false;  // root's: its journals are restored by a root child
};

struct TInterruptedProbe {
    QString journal;  // the journal's path
    QString device;   // the device it restores; empty when its name cannot say it (a long path, hashed)
    bool administrator = false;
};

// Where to look: DISKTEST_JOURNAL_DIR alone when it is set (as the command line, which then keeps its
// journals there); otherwise the user's folder, and root's too (Linux, for a user other than root) or the
// elevated helper's (Windows).
std::vector<TJournalFolder> JournalFolders();

// The journals in `folders`, in the order of their names.
std::vector<TInterruptedProbe> FindInterruptedProbes(const std::vector<TJournalFolder>& folders);
