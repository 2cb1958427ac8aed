/*
 * Measures how many single-character edits separate two texts and uses that to pick the known
 * option nearest to a typed one. ClosestOption strips both sides with Name, scores each candidate
 * with EditDistance, which compares whole characters rather than bytes, and gives back the winner
 * only if it lies within the limits.
 */
#include "cli/ClosestOption.h"

#include <algorithm>
#include <vector>

namespace cli {

namespace {

// The text's characters, each a whole UTF-8 sequence, so that an accent typed
// ("--vérifier") costs one edit as it looks.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

std::string_view Name(std::string_view option) {
    option = option.substr(0, option.find('='));
    while (!option.empty() && option.front() == '-') option.remove_prefix(1);
    return option;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> x = Characters(a), y = Characters(b);
    // Rows i-2, i-1 and i of the table (optimal string alignment).
    std::vector<std::size_t> before(y.size() + 1), previous(y.size() + 1), current(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // The rows rotate without copying: `before` takes row i-1, `previous` row i, and `current`
        // old values to overwrite. The finished row is therefore in `previous` after the loop too.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[y.size()];
}

std::string ClosestOption(std::string_view typed, std::span<const std::string_view> known) {
    const std::string_view name = Name(typed);
    const std::size_t length = Characters(name).size();
    std::string_view best;
    std::size_t bestDistance = 0;
    for (const std::string_view option : known) {
        const std::size_t distance = EditDistance(name, Name(option));
        // A strict comparison keeps the first of equal candidates, so the order of `known` settles
        // ties.
        if (best.empty() || distance < bestDistance) {
            best = option;
            bestDistance = distance;
        }
    }
    // "surfce" has 6 characters and is 1 edit from "surface": 3 > 6 is false, so it is suggested.
    // With 2 characters typed, even one edit is refused, as 3 > 2.
    if (best.empty() || bestDistance > 2 || bestDistance * 3 > length) return {};
    return std::string(best);
}

}  // namespace cli
