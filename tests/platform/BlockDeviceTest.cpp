// The device type and the description of a device on image files, on every
// host: the capacity probe's exclusive open, its writes read back where they
// were put and nowhere else, a second holder refused, the scan's read-only
// open still possible meanwhile, and the errors of both opens alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "support/TempDir.h"

namespace {

using platform::TBlockDevice;
using platform::TDeviceAccess;

constexpr std::int64_t KiB = 1024;

// Bytes that differ from place to place and from one `seed` to another, so that a byte
// written to the wrong place, or not written, shows.
std::string Pattern(std::int64_t size, int seed) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096 + seed * 57 + 1) & 0xFF);
    return bytes;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadBack(TBlockDevice& device, std::int64_t offset, std::int64_t count) {
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(count));
    device.ReadAt(buffer.Data(), count, offset);
    return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<std::size_t>(count));
}

void Write(TBlockDevice& device, std::int64_t offset, const std::string& bytes) {
    const platform::TAlignedBuffer buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.Data());
    device.WriteAt(buffer.Data(), static_cast<std::int64_t>(bytes.size()), offset);
}

std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ImageFileDevice, WritesLandWhereTheyAreAskedAndAReadOnlyOpenSeesThemMeanwhile) {
    testsupport::TempDir dir;
    // Not a whole number of sectors: the image's last one is cut short.
    const std::int64_t size = 256 * KiB + 1000;
    const std::string image = dir.WriteFile("carte.img", size, 'Z');
    struct Piece {
        std::int64_t offset;
        std::int64_t count;
    };
    // The first sector, a run in the middle, the last whole sector and the short one after it.
    const std::vector<Piece> pieces = {{0, 4 * KiB}, {64 * KiB, 16 * KiB}, {252 * KiB, 4 * KiB}, {256 * KiB, 1000}};
    std::string expected = FileBytes(image);
    {
        TBlockDevice device(image, TDeviceAccess::ExclusiveWrite);
        EXPECT_TRUE(device.IsImageFile());
        EXPECT_EQ(device.Size(), size);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string bytes = Pattern(pieces[i].count, static_cast<int>(i));
            Write(device, pieces[i].offset, bytes);
            expected.replace(static_cast<std::size_t>(pieces[i].offset), bytes.size(), bytes);
        }
        device.Flush();
        // The surface scan may read the image while the probe holds it.
        TBlockDevice reader(image);
        for (const Piece& piece : pieces) {
            SCOPED_TRACE(piece.offset);
            const std::string wanted = expected.substr(static_cast<std::size_t>(piece.offset), static_cast<std::size_t>(piece.count));
            EXPECT_TRUE(ReadBack(device, piece.offset, piece.count) == wanted);
            EXPECT_TRUE(ReadBack(reader, piece.offset, piece.count) == wanted);
        }
    }
    // Byte for byte: nothing else changed, and the image did not grow past its short sector.
    const std::string after = FileBytes(image);
    EXPECT_EQ(after.size(), static_cast<std::size_t>(size));
    EXPECT_TRUE(after == expected);
}

TEST(ImageFileDevice, ASecondExclusiveOpenIsRefusedUntilTheFirstEnds) {
    testsupport::TempDir dir;
    const std::string image = dir.WriteFile("cle.img", 64 * KiB, 'a');
    {
        TBlockDevice first(image, TDeviceAccess::ExclusiveWrite);
        try {
            TBlockDevice second(image, TDeviceAccess::ExclusiveWrite);
            FAIL() << "a second exclusive open must be refused";
        } catch (const platform::DeviceBusyError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Le fichier image \"" + image + "\" est utilisé par un autre programme, qui l'a ouvert en exclusivité.");
        }
        TBlockDevice reader(image);
        EXPECT_EQ(reader.Size(), 64 * KiB);
    }
    // The hold ends with its object.
    TBlockDevice again(image, TDeviceAccess::ExclusiveWrite);
    EXPECT_EQ(again.Size(), 64 * KiB);
}

TEST(ImageFileDevice, AWriteTheDeviceCannotTakeRaisesAndChangesNothing) {
    testsupport::TempDir dir;
    const std::int64_t size = 64 * KiB;
    const std::string image = dir.WriteFile("carte.img", size, 'q');
    const std::string before = FileBytes(image);
    const std::string sector = Pattern(4 * KiB, 3);
    const std::string writeError = "Erreur d'écriture dans le flux. ";
    {
        TBlockDevice scan(image);
        EXPECT_EQ(Raised([&] { Write(scan, 0, sector); }),
                  "Le périphérique \"" + image + "\" est ouvert en lecture seule : rien n'y est écrit.");
        EXPECT_EQ(Raised([&] { scan.Flush(); }), "(no error)");  // nothing to write out
    }
    {
        TBlockDevice probe(image, TDeviceAccess::ExclusiveWrite);
        // Past the end, and across it: an image does not grow, like a device.
        for (const std::int64_t offset : {size, size - 2 * KiB}) {
            SCOPED_TRACE(offset);
            const std::string text = Raised([&] { Write(probe, offset, sector); });
            EXPECT_EQ(text.rfind(writeError, 0), 0u) << text;
            EXPECT_GT(text.size(), writeError.size()) << "the system's reason follows";
        }
        probe.Flush();
    }
    EXPECT_TRUE(FileBytes(image) == before);
}

TEST(ImageFileDevice, BothOpensAndTheDescriptionRefuseAMissingPathOrAFolderAlike) {
    testsupport::TempDir dir;
    const std::string missing = dir / "absente.img";
    const std::string folder = dir.MakeDir("dossier");
    struct Case {
        std::string path;
        std::string expectedStart;
    };
    const std::vector<Case> cases = {
        {missing, "Impossible d'ouvrir le périphérique \"" + missing + "\". "},
        {folder, "\"" + folder + "\" n'est ni un périphérique de stockage ni un fichier image : il n'y a rien à lire."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string byRead = Raised([&] { TBlockDevice device(c.path); });
        EXPECT_EQ(byRead.rfind(c.expectedStart, 0), 0u) << byRead;
        EXPECT_EQ(Raised([&] { TBlockDevice device(c.path, TDeviceAccess::ExclusiveWrite); }), byRead);
        EXPECT_EQ(Raised([&] { platform::DescribeDevice(c.path); }), byRead);
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "an exclusive open creates nothing";
}

TEST(DeviceStanding, AnImageFileIsItsAbsolutePathAndItsSize) {
    testsupport::TempDir dir;
    const std::string image = dir.WriteFile("carte.img", 96 * KiB);
    dir.MakeDir("sous");
    const std::string roundabout = dir / ("sous" + std::string(1, platform::HostPathSeparator) + ".." +
                                          std::string(1, platform::HostPathSeparator) + "carte.img");

    const platform::TDeviceStanding standing = platform::DescribeDevice(roundabout);
    EXPECT_TRUE(standing.imageFile);
    EXPECT_EQ(standing.identity.path, image);
    EXPECT_EQ(standing.identity.size, 96 * KiB);
    EXPECT_EQ(standing.identity.model, "");
    EXPECT_EQ(standing.identity.serial, "");
    EXPECT_EQ(standing.identity.backingFile, "");
    EXPECT_EQ(standing.wholeDevice, "");
    EXPECT_TRUE(standing.mounts.empty());
    EXPECT_TRUE(standing.loopDevices.empty());
}

}  // namespace
