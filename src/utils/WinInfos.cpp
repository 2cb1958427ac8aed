/*
 * Hands the platform layer's temporary folder on to callers, unchanged.
 */
#include "utils/WinInfos.h"

#include "platform/SystemCalls.h"

std::string GetTempDirectory() { return platform::TempFolder(); }
