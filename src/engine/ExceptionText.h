#pragma once
// The text an error line shows for an exception met on a test's path: the
// platform's own French message, or a French one for the system's exceptions.
#include <exception>
#include <string>

namespace engine {

std::string ExceptionText(const std::exception& error);

}  // namespace engine
