#pragma once
// The option a mistyped one was most likely meant to be ("--surfce": "--surface").
#include <span>
#include <string>
#include <string_view>

namespace cli {

// The edit distance between `a` and `b` counted in characters (UTF-8: "é" is one):
// insertions, deletions, substitutions and swaps of two neighbours each cost one.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The one of `known` closest to `typed`, their leading dashes and anything
// from an "=" on left out ("-surface" and "--surface=x" are "--surface"); empty
// when none is close enough to be a slip rather than another word: at most two
// edits, and no more than one for every three characters typed.
std::string ClosestOption(std::string_view typed, std::span<const std::string_view> known);

}  // namespace cli
