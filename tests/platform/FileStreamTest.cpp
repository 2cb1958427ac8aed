/*
 * Reads a file through a stream in blocks, checking the position after each one, and expects an
 * exception with a fixed message once no byte is left.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "support/TempDir.h"

using platform::TFileStream;

namespace {

TEST(FileStream, ReadsExactBlocksAndRaisesOnAShortRead) {
    testsupport::TempDir dir;
    // One byte more than the 524288 block: the second read ends exactly at the end, the third
    // finds nothing.
    const std::string file = dir.WriteFile("data", 524289, 'a');
    TFileStream stream(file, platform::fmOpenRead);
    EXPECT_EQ(stream.Size(), 524289);
    std::vector<char> buffer(524288);
    stream.ReadBuffer(buffer.data(), 524288);
    EXPECT_EQ(stream.Position(), 524288);
    stream.ReadBuffer(buffer.data(), 1);
    EXPECT_EQ(stream.Position(), 524289);
    EXPECT_EQ(buffer[0], 'a');
    try {
        stream.ReadBuffer(buffer.data(), 1);
        FAIL() << "a read past the end must raise";
    } catch (const platform::Exception& error) {
        EXPECT_STREQ(error.what(), "Erreur de lecture du flux");
    }
}

}  // namespace
