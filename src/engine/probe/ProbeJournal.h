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

#include "engine/probe/ProbePlan.h"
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

// The journal an earlier probe of the device `identity` left in `folder`: the one at `named` (its
// path's name) when it is this device's, else any other whose header names this device, which had
// another name then (a stick comes back as another /dev/sdX). Nothing when there is none. Raises
// platform::Exception when the journal at `named` cannot be read.
std::optional<std::string> FindJournalOf(const std::string& folder, const platform::TDeviceIdentity& identity,
                                         const std::string& named);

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
    std::vector<TByteRange> ranges;  // committed, in the order they were saved
    std::vector<std::int64_t> positions;  // where each range's bytes lie in the journal
    // Entries of a batch whose commit never reached the medium: the device was never written for them.
    std::vector<TByteRange> uncommitted;
    // A damaged stretch with a commit after it: only the batches committed before it are in `ranges`,
    // and the journal is never deleted.
    bool damaged = false;
};

// True for a journal shorter than its header: cut before the header reached its medium, which comes
// before any write to the device.
bool IsCutBeforeItsHeader(const std::string& path);

// Reads the journal's header and the index of its entries, every checksum
// checked; an entry cut short ends the list. Raises platform::Exception with
// the user's text when the journal cannot be read or its header is damaged.
TJournalContents ReadJournal(const std::string& path);

// What the device shows where the journal's committed ranges lie, sector by
// sector: its saved bytes (never written, or put back), this run's stamps (the
// probe wrote there), a blank sector (zeros or 0xFF: what a drive that loses
// writes gives back, or an erase), or something else: data the probe never
// wrote nor saved, so the device is another one, or changed since.
struct TDeviceEvidence {
    bool stamped = false;          // some sector holds this run's stamp
    std::int64_t firstBlank = -1;  // the first blank sector where other bytes were saved, or -1
    std::int64_t firstForeign = -1;  // the first sector of foreign data, or -1
    std::int64_t unreadableRanges = 0;
};
TDeviceEvidence ExamineDevice(const std::string& journalPath, const TJournalContents& contents,
                              platform::TBlockDevice& device);

struct TRangeLeft {
    TByteRange range;
    std::string reason;  // the device's error, or where it reads back otherwise
};

// What restoring did, and what remains different.
struct TRestoreResult {
    std::int64_t bytesRestored = 0;  // written back
    std::int64_t rangesRestored = 0;
    std::vector<std::size_t> left;      // indexes into the contents' ranges that do not read back as saved
    std::vector<TRangeLeft> failures;   // the same, with why
};

// Writes back each range that does not already hold its saved bytes, in reverse order, carrying on
// past a range that fails; flushes the device; reads every range back and compares. Raises
// platform::DeviceGoneError when the device goes, platform::Exception when the journal cannot be read.
TRestoreResult RestoreFromJournal(const std::string& journalPath, const TJournalContents& contents,
                                  platform::TBlockDevice& device);

// Replaces the journal, durably, by one that holds only the ranges `kept` (indexes into the contents'
// ranges): after a partial restore it holds exactly what remains. Raises platform::Exception.
void KeepOnly(const std::string& journalPath, const TJournalContents& contents, const std::vector<std::size_t>& kept);

}  // namespace engine
