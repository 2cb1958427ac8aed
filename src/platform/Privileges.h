#pragma once
// Whether this process holds rights that the user who started it does not
// have. Such a process follows nothing that user controls: no variable of the
// environment (HOME, XDG_DATA_HOME, DISKTEST_JOURNAL_DIR), no path the user
// may swap for a link; under pkexec or set-ID, no option naming a file to write.
namespace platform {

enum class TGivenRights {
    None,   // the user's own (a root login's too)
    Sudo,   // root through sudo (SUDO_UID): an administrator's own command
    Other,  // root through pkexec (PKEXEC_UID), or set-user-ID / set-group-ID
};

// Windows: None (the elevated child is disktest-helper, which takes a device
// and its pipe and nothing else).
TGivenRights GivenRights();

inline bool RunsWithGivenPrivileges() { return GivenRights() != TGivenRights::None; }

}  // namespace platform
