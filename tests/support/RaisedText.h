#pragma once
// What a file stream raises when it cannot open a file: the text the tests of
// its error messages compare, on every host.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/FileStream.h"

namespace testsupport {

// The text opening `fileName` in `mode` raises, or "(no error)".
inline std::string RaisedText(const std::string& fileName, std::uint32_t mode) {
    try {
        platform::TFileStream stream(fileName, mode);
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace testsupport
