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
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name != nullptr) child_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        CloseChildSide();
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Opened() const { return master_ >= 0 && child_ >= 0; }
    // The side the child writes to (ChildOptions::diagnosticsFd).
    int ChildSide() const { return child_; }

    // Once the child has it: this side is closed, and what it writes is read.
    void ChildStarted() {
        CloseChildSide();
        reader_ = std::thread([this] {
            char buffer[4096];
            // EIO once no one holds the child's side any more.
            for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) text_.append(buffer, got);
        });
    }
    // Everything written, once the child has ended.
    const std::string& Text() {
        if (reader_.joinable()) reader_.join();
        return text_;
    }

private:
    void CloseChildSide() {
        if (child_ >= 0) ::close(child_);
        child_ = -1;
    }

    int master_ = -1;
    int child_ = -1;
    std::thread reader_;
    std::string text_;
};

}  // namespace testsupport
