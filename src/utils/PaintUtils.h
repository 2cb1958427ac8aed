#pragma once
// Shortening of a path text for a label of limited width.
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/FileTools.h"

// Keeps the text up to its first separator and the end of the path, removes the
// folder names in between from the left, and marks the gap with "..." after the
// first separator. A text shorter than maxLength, or without a separator, is
// returned as it is.
std::string ShortenPath(std::string_view text, std::int32_t maxLength, PathStyle style);
std::string ShortenPath(std::string_view text, std::int32_t maxLength);
