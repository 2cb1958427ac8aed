#pragma once
// disktest-helper: what the window runs with an administrator's rights (Linux:
// through pkexec; Windows: elevated) for a device the user may not use. It
// takes one operation and one whole device, and nothing else:
//   disktest-helper --surface|--capacite|--restaurer DEVICE        Linux: JSON events on standard output
//   disktest-helper --surface|--capacite|--restaurer DEVICE PIPE   Windows: into the window's pipe
// DEVICE is a device node as the device list names it (platform::IsPlainDeviceNode),
// never an image file, a link or another kind of path; PIPE is a pipe the
// window made (\\.\pipe\disktest-...), opened, never created. Every other
// form, option or path is refused with a line on standard error and exit 2,
// before anything is opened.
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace cli {

struct THelperRequest {
    TOptions options;   // the command, the device, always JSON; Windows: the pipe as its output
    std::string error;  // French, empty when the arguments have the one accepted shape
};

// The shape of the arguments (without the program's name) alone; the device is looked at by RunHelper.
THelperRequest ParseHelperArguments(const std::vector<std::string>& arguments);

// The helper's whole run; its exit code (the command's, or ExitUsage for a refusal).
int RunHelper(int argc, char* argv[]);

}  // namespace cli
