#pragma once
// The capacity probe's journal: before the probe writes over a range of a
// device, the range's content is saved here, on another drive, and put on its
// medium. Restoring writes every range back in the reverse order of saving
// (on a wrapping device two addresses are one spot: the earliest content
// saved for a spot is written last), puts it on the device's medium, reads it
// back and compares; the journal is deleted last. A probe killed at any
// moment leaves the journal, which restores the device later.
//
// Layout, little-endian, in blocks of JournalBlock so that the journal reads
// back past the cache like a device: a header block (magic, the device's
// identity, the run's stamp key, a checksum), then per range an entry block
// (offset, length, checksums) followed by the range's bytes, and after each
// batch a commit block, put on the medium before the device is written. An
// entry past the last commit is one whose device write never began: it is
// ignored. A damaged entry before a commit makes the journal damaged: it is
// then kept, never half restored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ProbePlan.h"
#include "platform/DeviceStanding.h"

namespace platform {
class TBlockDevice;
class TDurableFile;
}  // namespace platform

namespace engine {

inline constexpr std::int64_t JournalBlock = 4096;

// Where the journal of `devicePath` lives in `folder`: one journal per device path.
std::string JournalPathFor(const std::string& folder, const std::string& devicePath);
// The device path a journal's file name (without its folder) was made from; nothing for a long path,
// whose name ends in a hash, and for a name that is no journal's.
std::optional<std::string> DevicePathOfJournal(const std::string& fileName);

// Where this process's probes keep their journals: DISKTEST_JOURNAL_DIR, or the program's data folder's
// "journaux" (/var/lib/disktest/journaux for root, ~/.local/share/disktest/journaux otherwise,
// %LOCALAPPDATA%\disktest\journaux on Windows). With rights given by pkexec or sudo the variable is
// not followed: root's own folder.
std::string StandardJournalFolder();
// Makes `folder` ready to hold journals, creating what is missing. Root's own folder must be root's
// alone all along its path (no link, no one else may write there): raises platform::Exception otherwise.
void PrepareJournalFolder(const std::string& folder);

// The journal being written, during a probe.
class TProbeJournal {
public:
    // Creates the journal (never over an existing one) and makes its header durable.
    // Raises platform::Exception with the reason.
    TProbeJournal(const std::string& path, const platform::TDeviceIdentity& identity, std::uint64_t stampKey);
    ~TProbeJournal();

    const std::string& Path() const;
    // Appends the content of `range` (its length a multiple of JournalBlock) as read from the device.
    // Raises platform::Exception with the journal's write error.
    void Append(const TByteRange& range, const std::uint8_t* bytes);
    // Closes the entries appended so far with a commit; all of it is on the journal's medium when it returns.
    void MakeDurable();

private:
    std::unique_ptr<platform::TDurableFile> FFile;
    std::uint64_t FKey;
    std::int64_t FEntries = 0;
};

// A journal found on disk, as it can be restored.
struct TJournalContents {
    platform::TDeviceIdentity identity;
    std::uint64_t stampKey = 0;
    std::vector<TByteRange> ranges;  // in the order they were saved
    std::vector<std::int64_t> positions;  // where each range's bytes lie in the journal
};

// Reads the journal's header and the index of its entries, every checksum
// checked; an entry cut short ends the list. Raises platform::Exception with
// the user's text when the journal cannot be read or is damaged.
TJournalContents ReadJournal(const std::string& path);

// What restoring found.
struct TRestoreResult {
    std::int64_t bytesRestored = 0;
    std::int64_t rangesRestored = 0;
    // Where the device does not read back as saved: the first such offset, or -1.
    std::int64_t firstMismatch = -1;
};

// Writes every range back in reverse order, flushes the device, reads back and compares.
// Raises platform::Exception (the device's or the journal's error).
TRestoreResult RestoreFromJournal(const std::string& journalPath, const TJournalContents& contents,
                                  platform::TBlockDevice& device);

}  // namespace engine
