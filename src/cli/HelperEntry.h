#pragma once
// disktest-helper: what the window runs with an administrator's rights (Linux:
// through pkexec; Windows: elevated) for a device the user may not use. It
// takes one operation and one whole device, and nothing else:
//   disktest-helper OPERATION DEVICE        Linux: JSON events on standard output
//   disktest-helper OPERATION DEVICE PIPE   Windows: into the window's pipe
// OPERATION is --surface, --capacite, --restaurer, --sante (the health), or
// --autotest-court / --autotest-long (the health with that self-test), or
// --performances (the benchmark read only, with its default runs).
// DEVICE is a device node as the device list names it (platform::IsPlainDeviceNode),
// never an image file, a link or another kind of path; PIPE is a pipe the
// window made (\\.\pipe\disktest-...), opened, never created. Every other
// form, option or path is refused with a line on standard error and exit 2,
// before anything is opened. The probe's journals are kept in the machine's
// folder (platform/MachineFolders.h), never where the environment points; a
// folder there that is not the administrators' alone ends the probe and the
// restore with a line, nothing written.
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace cli {

struct THelperRequest {
    // The command, the device, always JSON; Windows: the pipe as its output. RunHelper adds the journals' folder.
    TOptions options;
    std::string error;  // French, empty when the arguments have the one accepted shape
};

// The shape of the arguments (without the program's name) alone; the device is looked at by RunHelper.
THelperRequest ParseHelperArguments(const std::vector<std::string>& arguments);

// The helper's whole run; its exit code (the command's, or ExitUsage for a refusal).
int RunHelper(int argc, char* argv[]);

}  // namespace cli
