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
        options.environment = FEnvironment;
        FChild = std::make_unique<testsupport::ChildProcess>(FProgram, arguments, FOutput.Path(), options);
        return *FChild;
    }
    // Runs the program to its end; its exit code.
    int Run(const std::vector<std::string>& arguments, int uid = -1) { return Start(arguments, uid).Wait(); }

    std::unique_ptr<testsupport::ChildProcess> FChild;
    testsupport::TempDir FOutput;
    std::string FProgram = DISKTEST_PROGRAM;
    std::vector<std::string> FEnvironment;  // "NAME=value", set for every child
};
