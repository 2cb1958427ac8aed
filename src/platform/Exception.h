#pragma once
// The program's one exception class for failed file and system operations.
// Its message is the exact text the user sees in an error line.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const char* Message() const noexcept { return what(); }
};

}  // namespace platform
