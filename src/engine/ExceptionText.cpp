#include "engine/ExceptionText.h"

#include <new>
#include <system_error>

#include "engine/EngineTexts.h"
#include "platform/SystemCalls.h"

namespace engine {

std::string ExceptionText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return std::string(texts::OutOfMemory);
    // A thread refused, a lock that failed: the system's own text, in the user's language.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error); system != nullptr)
        return SystemErrorText(*system);
    return error.what();
}

std::string SystemErrorText(const std::system_error& error) {
    if (error.code().category() == std::generic_category()) return error.code().message();
    return platform::SystemErrorText(error.code().value());
}

}  // namespace engine
