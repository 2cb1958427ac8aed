#pragma once
// A terminal for a child's standard error, as a user's shell gives it: what the
// child writes there is read as it comes (a full terminal would hold the child)
// and kept until the last writer has closed it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

class PseudoTerminal {
public:
    PseudoTerminal() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) return;
        const char* name = ::ptsname(FMaster);
        if (name != nullptr) FChild = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        CloseChildSide();
        if (FReader.joinable()) FReader.join();
        if (FMaster >= 0) ::close(FMaster);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Opened() const { return FMaster >= 0 && FChild >= 0; }
    // The side the child writes to (ChildOptions::diagnosticsFd).
    int ChildSide() const { return FChild; }

    // Once the child has it: this side is closed, and what it writes is read.
    void ChildStarted() {
        CloseChildSide();
        FReader = std::thread([this] {
            char buffer[4096];
            // EIO once no one holds the child's side any more.
            for (ssize_t got; (got = ::read(FMaster, buffer, sizeof buffer)) > 0;) FText.append(buffer, got);
        });
    }
    // Everything written, once the child has ended.
    const std::string& Text() {
        if (FReader.joinable()) FReader.join();
        return FText;
    }

private:
    void CloseChildSide() {
        if (FChild >= 0) ::close(FChild);
        FChild = -1;
    }

    int FMaster = -1;
    int FChild = -1;
    std::thread FReader;
    std::string FText;
};

}  // namespace testsupport
