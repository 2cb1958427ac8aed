#pragma once
// A text that may hold any byte (a file name does) made safe to show on one
// line of a terminal or a list: every control character is written out as an
// escape, so that a name can neither start a line of its own nor send an
// escape sequence to the terminal. Pure.
#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence that starts `text` at `i` (1 for
// ASCII), or 0 when the byte there starts none: a stray continuation byte,
// an overlong form, a surrogate, past U+10FFFF, or cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// `value` written by a printf format of one unsigned number ("\\x%02x"): an escape.
std::string EscapedByte(const char* format, unsigned value);

// `text` with "\n", "\r", "\t" for those three, "\x1b" (two lowercase hex
// digits) for every other byte below 0x20 and for 0x7F, "\u0085" for a C1
// control character (U+0080 to U+009F, encoded in UTF-8), and "\xff" for each
// byte that is not UTF-8. Everything else, a backslash included, is kept as it
// is: Windows paths stay readable, and the JSON output gives the exact bytes.
std::string VisibleText(std::string_view text);
