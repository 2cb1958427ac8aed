/*
 * Turns byte counts into text with a French unit, completes paths with a separator and creates
 * temporary files. The short forms supply the usual units or the host's path style to the general
 * ones.
 */
#include "utils/FileTools.h"

#include <algorithm>
#include <cmath>

#include "platform/HostPlatform.h"
#include "platform/SystemCalls.h"
#include "utils/WinInfos.h"
#include "utils/tSysUtils.h"

const std::array<std::string_view, 7> SizeUnits = {"octet(s)", "Ko", "Mo", "Go", "To", "Po", "Eo"};

PathStyle HostPathStyle() { return platform::HostUsesDriveLetters ? PathStyle::Windows : PathStyle::Posix; }

std::string FormatQuantity(std::span<const std::string_view> units, int highestIndex, std::int64_t value) {
    // The unit is chosen with the truncated quotient and the limit 1000, while
    // the number shown is the value divided by 1024^i: 1,000 bytes show 0.98 Ko.
    std::int64_t scaled = value;
    int index = 0;
    // 1,023,999 bytes truncate to 999 after one division and stop there, showing 1000.00 Ko. A
    // negative value never enters the loop and stays in the first unit.
    while (scaled >= 1000) {
        scaled /= 1024;
        ++index;
    }
    index = std::min(index, highestIndex);
    // Holds the index inside the table even if highestIndex does not fit it; the table itself must
    // not be empty.
    index = std::clamp(index, 0, static_cast<int>(units.size()) - 1);
    const double quotient = static_cast<double>(value) / std::ldexp(1.0, 10 * index);
    return FloatToFixed(2, quotient) + " " + std::string(units[static_cast<std::size_t>(index)]);
}

std::string FormatByteSize(std::int64_t value) { return FormatQuantity(SizeUnits, 6, value); }

std::string IncludeTrailingSeparator(std::string_view path, PathStyle style) {
    if (path.empty()) return {};
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    std::string result(path);
    if (path.back() == separator) return result;
    if (style == PathStyle::Windows && path.size() == 1) {
        // The capital serves the test alone: "c" gives "c:\", its case kept.
        const char letter = path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
        if (letter >= 'A' && letter <= 'Z') return result + ":\\";
    }
    return result + separator;
}

std::string IncludeTrailingSeparator(std::string_view path) { return IncludeTrailingSeparator(path, HostPathStyle()); }

std::string MakeTempFileName(std::string_view folder, std::string_view prefix) {
    const std::string where = folder.empty() ? GetTempDirectory() : std::string(folder);
    return platform::CreateUniqueTempFile(where, std::string(prefix));
}
