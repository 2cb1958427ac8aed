/*
 * Names no machine-wide journal folder; folder making goes to MakeRootsFolders.
 */
#include "platform/MachineFolders.h"

#include "platform/DurableFile.h"

namespace platform {

std::string MachineJournalFolder() { return {}; }

void MakeMachineFolders(const std::string& folder) { MakeRootsFolders(folder); }

}  // namespace platform
