#include "engine/ExceptionText.h"

#include <new>

#include "engine/EngineTexts.h"

namespace engine {

std::string ExceptionText(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return std::string(texts::OutOfMemory);
    return error.what();
}

}  // namespace engine
