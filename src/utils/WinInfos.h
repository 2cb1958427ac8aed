#pragma once
// System folders the program needs.
#include <string>

// The folder for temporary files, ending in a separator; empty when the system gives none.
std::string GetTempDirectory();
