#pragma once
// A test that runs the program (DISKTEST_PROGRAM) as a child process to its
// end, its output kept in a folder of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "support/TempDir.h"

class ProgramFixture : public testing::Test {
protected:
    // Starts the program and returns at once.
    testsupport::ChildProcess& Start(const std::vector<std::string>& arguments, int uid = -1) {
        testsupport::ChildOptions options;
        options.uid = uid;
        options.environment = environment_;
        child_ = std::make_unique<testsupport::ChildProcess>(program_, arguments, output_.Path(), options);
        return *child_;
    }
    // Runs the program to its end; its exit code.
    int Run(const std::vector<std::string>& arguments, int uid = -1) { return Start(arguments, uid).Wait(); }

    std::unique_ptr<testsupport::ChildProcess> child_;
    testsupport::TempDir output_;
    std::string program_ = DISKTEST_PROGRAM;
    std::vector<std::string> environment_;  // "NAME=value", set for every child
};
