#pragma once
// Where disktest-helper, run with an administrator's rights, keeps the
// capacity probe's journals: a folder of the machine's that no user may write
// to, found by asking the system, never the environment. A journal found there
// is written back onto a disk with those rights; one that a user could plant
// or change would write the user's bytes.
#include <string>

namespace platform {

// Windows: %ProgramData%\disktest\journaux, the program data folder that the
// system names (its known folder, whatever ProgramData says); raises
// Exception with the user's text when the system names none. Elsewhere "":
// the helper runs under pkexec, whose rule already gives root's own folder.
std::string MachineJournalFolder();

// Windows: makes `folder` and its parent (%ProgramData%\disktest) where
// missing, each with rules of its own, nothing inherited: full control to
// SYSTEM and the Administrators, for the folder and what it will hold; the
// users may list the folder, not read what it holds (the window offers the
// restores it finds there). Raises Exception with the user's text when either
// one exists and is no folder, is a reparse point (a link, a junction), is
// owned by anyone but SYSTEM or the Administrators, or has a rule that lets
// anyone else write, create, delete or change its rules there; the folder
// itself is then not made. Elsewhere: MakeRootsFolders.
void MakeMachineFolders(const std::string& folder);

}  // namespace platform
