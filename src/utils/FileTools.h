#pragma once
// Byte quantities as text, trailing path separators and temporary file names.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class PathStyle { Windows, Posix };

// The path style of the system the program runs on.
PathStyle HostPathStyle();

// Unit names of byte counts; entry k is the unit of 1024^k bytes.
extern const std::array<std::string_view, 7> SizeUnits;

// "<number> <unit>": the unit is chosen by comparing with 1000, the number is
// value / 1024^i with two decimals.
std::string FormatQuantity(std::span<const std::string_view> units, int highestIndex, std::int64_t value);
std::string FormatByteSize(std::int64_t value);

// The path with one trailing separator; empty stays empty; in the Windows style
// a lone drive letter becomes the root of its drive ("C" gives "C:\").
std::string IncludeTrailingSeparator(std::string_view path, PathStyle style);
std::string IncludeTrailingSeparator(std::string_view path);

// Creates a new, empty, uniquely named file in `folder` (the temporary folder
// when empty) and returns its full path. Raises platform::Exception with the
// create text when no file can be made.
std::string MakeTempFileName(std::string_view folder, std::string_view prefix);
