// disktest-helper: the one program that the window starts with an
// administrator's rights (pkexec on Linux, the system's elevation on Windows).
// It takes an operation and a whole device, and nothing else (cli/HelperEntry.h);
// it links no Qt and reads no setting.
#include "cli/HelperEntry.h"
#include "platform/StopSignals.h"

int main(int argc, char* argv[]) {
    // A closed pipe must not end a probe before it puts the device's content back: such a write fails, and it copes.
    platform::LetWritesFailInsteadOfSignalling();
    return cli::RunHelper(argc, argv);
}
