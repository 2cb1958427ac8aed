/*
 * The Windows helpers for the file-count tests: the process's handle count, and entries hidden by
 * attributes.
 */
#include "FileCountTestSupport.h"

#include <gtest/gtest.h>

#include "support/win32/Win32Files.h"

long OpenHandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return static_cast<long>(count);
}

// Hidden by their attributes.
void MakeHiddenEntries(const testsupport::TempDir& dir, const std::string& folder, int& files) {
    // A failed assertion returns from this function at once, leaving `files` unchanged.
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile(folder + "\\hidden-file", 1), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(testsupport::AddAttributes(dir.WriteFile(folder + "\\system-file", 1), FILE_ATTRIBUTE_SYSTEM));
    dir.WriteFile(folder + "\\hidden-folder\\4", 1);
    ASSERT_TRUE(testsupport::AddAttributes(dir / (folder + "\\hidden-folder"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // The hidden file, the system file and the one inside the hidden folder; the folder itself is
    // not a file.
    files += 3;
}
