#pragma once
// The text an error line shows for an exception met on a test's path: the
// platform's own French message, or a French one for the system's exceptions.
#include <exception>
#include <string>
#include <system_error>

namespace engine {

std::string ExceptionText(const std::exception& error);

// The text of a system error raised by the standard library: an errno value
// (the generic category) in the library's words, a code of the system in the
// platform's (on Windows the two differ).
std::string SystemErrorText(const std::system_error& error);

}  // namespace engine
