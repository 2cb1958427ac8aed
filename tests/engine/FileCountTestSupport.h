#pragma once
// Helpers of the file-count worker's tests; the host's own parts are in
// posix/ and win32/FileCountTestSupport.cpp.
#include <cstdint>
#include <string>

#include "engine/analysis/FileCountWorker.h"
#include "support/TempDir.h"

// The count of `folder` once the worker has walked all of it.
inline std::int32_t FinalCount(const std::string& folder) {
    TNombreFichier worker(folder);
    worker.WaitFor();
    return worker.GetCount();
}

// What the process holds open: its file descriptors on POSIX, its handles on
// Windows. The worker holds its thread and the folder it walks.
long OpenHandleCount();

// Makes in `folder` (relative to `dir`) what the host hides from a listing: a
// hidden file and a hidden folder holding a file, and on Windows a system file.
// Adds the number of files made to `files`. Wrap it in ASSERT_NO_FATAL_FAILURE.
void MakeHiddenEntries(const testsupport::TempDir& dir, const std::string& folder, int& files);
