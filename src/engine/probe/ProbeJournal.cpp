#include "engine/probe/ProbeJournal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "engine/BlockBuffer.h"
#include "engine/probe/ProbeTexts.h"
#include "engine/SectorStamp.h"
#include "platform/BlockDevice.h"
#include "platform/DirectorySearch.h"
#include "platform/DurableFile.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/Privileges.h"
#include "utils/Crc32.h"

namespace engine {

namespace {

// Version 2 adds an image file's device and inode to the identity; a version 1 journal reads with none.
constexpr char Magic[8] = {'D', 'T', 'J', 'R', 'N', 'L', '2', '\n'};
constexpr char MagicVersion1[8] = {'D', 'T', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr std::uint32_t EntryMark = 0x52544E45;   // "ENTR"
constexpr std::uint32_t CommitMark = 0x54494D43;  // "CMIT"
constexpr std::int64_t LargestRange = 4 * ProbeMiB;
// A journal's name holds the device path encoded, up to LongestPlainName characters; a longer one is cut
// to its first HashedStart - 1, then '-' and 16 hexadecimal digits of a hash of the whole path.
constexpr std::size_t LongestPlainName = 180;
constexpr std::size_t HashedStart = 121;
constexpr std::size_t HashedNameLength = HashedStart + 16;

// Fields packed one after the other into a block.
class TPacker {
public:
    explicit TPacker(std::uint8_t* block) : FBlock(block) { std::memset(block, 0, JournalBlock); }
    template <typename T>
    bool Put(T value) {
        return PutBytes(&value, sizeof value);
    }
    bool PutText(const std::string& text) {
        return Put(static_cast<std::uint32_t>(text.size())) && PutBytes(text.data(), text.size());
    }
    std::size_t Size() const { return FSize; }
    bool PutBytes(const void* bytes, std::size_t length) {
        if (FSize + length + 4 > static_cast<std::size_t>(JournalBlock)) return false;  // room for the checksum
        std::memcpy(FBlock + FSize, bytes, length);
        FSize += length;
        return true;
    }

private:
    std::uint8_t* FBlock;
    std::size_t FSize = 0;
};

class TUnpacker {
public:
    explicit TUnpacker(const std::uint8_t* block) : FBlock(block) {}
    template <typename T>
    bool Get(T& value) {
        return GetBytes(&value, sizeof value);
    }
    bool GetText(std::string& text) {
        std::uint32_t length = 0;
        if (!Get(length) || length > JournalBlock) return false;
        text.resize(length);
        return GetBytes(text.data(), length);
    }
    std::size_t Size() const { return FSize; }

private:
    bool GetBytes(void* bytes, std::size_t length) {
        if (FSize + length > static_cast<std::size_t>(JournalBlock)) return false;
        std::memcpy(bytes, FBlock + FSize, length);
        FSize += length;
        return true;
    }
    const std::uint8_t* FBlock;
    std::size_t FSize = 0;
};

// The checksum closes a block's fields.
bool Seal(TPacker& packer, std::uint8_t* block) {
    return packer.Put(utils::Crc32(block, packer.Size()));
}

bool SealHolds(TUnpacker& unpacker, const std::uint8_t* block) {
    const std::size_t covered = unpacker.Size();
    std::uint32_t crc = 0;
    return unpacker.Get(crc) && crc == utils::Crc32(block, covered);
}

[[noreturn]] void RaiseDamaged(const std::string& path) {
    throw platform::Exception(platform::FormatText(texts::JournalDamaged, {path}));
}

TBlockBuffer MakeRangeBuffer() {
    return TBlockBuffer(LargestRange);
}

}  // namespace

std::string JournalPathFor(const std::string& folder, const std::string& devicePath) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : devicePath) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '_' || byte == '-') {
            name.push_back(c);
        } else {
            name += {'%', Hex[byte >> 4], Hex[byte & 0xF]};
        }
    }
    if (name.size() > LongestPlainName) {  // a long image path: its start, and a hash of the whole that tells it apart
        std::uint64_t hash = 0xCBF29CE484222325ULL;
        for (const char c : devicePath) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
        std::string tail;
        for (int i = 0; i < 16; ++i, hash >>= 4) tail.push_back(Hex[hash & 0xF]);
        name = name.substr(0, HashedStart - 1) + "-" + tail;
    }
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    return folder + separator + name + ".journal";
}

std::optional<std::string> DevicePathOfJournal(const std::string& fileName) {
    static constexpr std::string_view Suffix = ".journal";
    if (fileName.size() <= Suffix.size() || fileName.compare(fileName.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const std::size_t end = fileName.size() - Suffix.size();
    // A long path's name: its start, '-' and a hash (see JournalPathFor), which decodes to a path that was never
    // probed. A short path that happens to look so is taken for one too: its command is then told, not run.
    if (end == HashedNameLength && fileName[HashedStart - 1] == '-' &&
        std::all_of(fileName.begin() + HashedStart, fileName.begin() + static_cast<std::ptrdiff_t>(end),
                    [&](char c) { return digit(c) >= 0; }))
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < end; ++i) {
        if (fileName[i] != '%') {
            path.push_back(fileName[i]);
            continue;
        }
        if (i + 2 >= end || digit(fileName[i + 1]) < 0 || digit(fileName[i + 2]) < 0) return std::nullopt;
        path.push_back(static_cast<char>(digit(fileName[i + 1]) * 16 + digit(fileName[i + 2])));
        i += 2;
    }
    // Only a name that the path gives back exactly was made from it: a hashed one was not.
    const std::string again = JournalPathFor("", path);
    if (path.empty() || again.compare(1, std::string::npos, fileName) != 0) return std::nullopt;
    return path;
}

namespace {

// The header's device and stamp key into `contents`, its checksum checked; `block` holds JournalBlock bytes.
void ReadHeader(platform::TBlockDevice& journal, std::uint8_t* block, const std::string& path,
                TJournalContents& contents) {
    if (journal.Size() < JournalBlock) RaiseDamaged(path);
    journal.ReadAt(block, JournalBlock, 0);
    TUnpacker header(block);
    char magic[8] = {};
    platform::TDeviceIdentity& identity = contents.identity;
    const bool known = header.Get(magic) && (std::memcmp(magic, Magic, sizeof magic) == 0 ||
                                             std::memcmp(magic, MagicVersion1, sizeof magic) == 0);
    const bool version1 = known && std::memcmp(magic, MagicVersion1, sizeof magic) == 0;
    if (!known || !header.GetText(identity.path) || !header.Get(identity.size) || !header.GetText(identity.model) ||
        !header.GetText(identity.serial) || !header.GetText(identity.backingFile) || !header.Get(contents.stampKey) ||
        (!version1 && (!header.Get(identity.fileDevice) || !header.Get(identity.fileInode))) || !SealHolds(header, block))
        RaiseDamaged(path);
}

// The device a journal was written for, from its header alone.
platform::TDeviceIdentity JournalIdentity(const std::string& path) {
    platform::TBlockDevice journal(path);
    TBlockBuffer block(JournalBlock);
    TJournalContents contents;
    ReadHeader(journal, block.Data(), path, contents);
    return contents.identity;
}

}  // namespace

std::optional<std::string> FindJournalOf(const std::string& folder, const platform::TDeviceIdentity& identity,
                                         const std::string& named) {
    // Headers only: the one found is read whole by its caller.
    if (platform::PathExists(named) && platform::IsSameDevice(JournalIdentity(named), identity)) return named;
#ifdef _WIN32
    const std::string pattern = folder + "\\*.journal";
    const std::string separator = "\\";
#else
    const std::string pattern = folder + "/*.journal";
    const std::string separator = "/";
#endif
    platform::TSearchRec entry;
    std::optional<std::string> found;
    for (int result = platform::FindFirst(pattern, platform::faAnyFile & ~platform::faDirectory, entry);
         result == 0 && !found; result = platform::FindNext(entry)) {
        const std::string path = folder + separator + entry.Name;
        if (path == named || (entry.Attr & platform::faDirectory) != 0) continue;
        try {
            if (platform::IsSameDevice(JournalIdentity(path), identity)) found = path;
        } catch (const platform::Exception&) {
            // Not a journal of this program's, or a damaged one: another device's matter.
        }
    }
    platform::FindClose(entry);
    return found;
}

namespace {

std::string ProgramJournalFolder() {
#ifdef _WIN32
    return platform::ProgramDataFolder() + "\\journaux";
#else
    return platform::ProgramDataFolder() + "/journaux";
#endif
}

}  // namespace

std::string StandardJournalFolder() {
    // Rights given by pkexec or sudo follow nothing the user set.
    if (const char* folder = std::getenv("DISKTEST_JOURNAL_DIR");
        folder != nullptr && folder[0] != '\0' && !platform::RunsWithGivenPrivileges())
        return folder;
    return ProgramJournalFolder();
}

void PrepareJournalFolder(const std::string& folder) {
#ifndef _WIN32
    if (::geteuid() == 0 && folder == ProgramJournalFolder()) {
        platform::MakeRootsFolders(folder);
        return;
    }
#endif
    platform::MakeFolders(folder);
}

TProbeJournal::TProbeJournal(const std::string& path, const platform::TDeviceIdentity& identity,
                             std::uint64_t stampKey)
    : FFile(std::make_unique<platform::TDurableFile>(path)), FKey(stampKey) {
    std::array<std::uint8_t, JournalBlock> block{};
    TPacker packer(block.data());
    const bool fits = packer.PutBytes(Magic, sizeof Magic) && packer.PutText(identity.path) && packer.Put(identity.size) &&
                      packer.PutText(identity.model) && packer.PutText(identity.serial) &&
                      packer.PutText(identity.backingFile) && packer.Put(stampKey) && packer.Put(identity.fileDevice) &&
                      packer.Put(identity.fileInode) && Seal(packer, block.data());
    if (!fits) {
        FFile.reset();
        platform::RemoveDurably(path);
        throw platform::Exception(platform::FormatText(texts::JournalDamaged, {path}));
    }
    try {
        FFile->Write(block.data(), JournalBlock);
        FFile->Sync();
    } catch (...) {
        FFile.reset();
        platform::RemoveDurably(path);  // nothing was written to the device yet
        throw;
    }
}

TProbeJournal::~TProbeJournal() = default;

const std::string& TProbeJournal::Path() const { return FFile->Path(); }

void TProbeJournal::Append(const TByteRange& range, const std::uint8_t* bytes) {
    std::array<std::uint8_t, JournalBlock> block{};
    TPacker packer(block.data());
    packer.Put(EntryMark);
    packer.Put(range.offset);
    packer.Put(range.length);
    packer.Put(utils::Crc32(bytes, static_cast<std::size_t>(range.length)));
    Seal(packer, block.data());
    FFile->Write(block.data(), JournalBlock);
    FFile->Write(bytes, range.length);
    ++FEntries;
}

// A commit block closes the entries saved so far; only then may the device be
// written. Entries past the last commit were cut short by a crash before any
// write of theirs began.
//
// The entries are put on the medium before their commit is written: a file
// system may write a file's pages in any order, so a commit synced together
// with its entries could reach the medium first and, at a power cut, close
// entries that never did. Synced apart, a durable commit means durable entries.
void TProbeJournal::MakeDurable() {
    FFile->Sync();
    std::array<std::uint8_t, JournalBlock> block{};
    TPacker packer(block.data());
    packer.Put(CommitMark);
    packer.Put(FKey);
    packer.Put(FEntries);
    Seal(packer, block.data());
    FFile->Write(block.data(), JournalBlock);
    FFile->Sync();
}

bool IsCutBeforeItsHeader(const std::string& path) {
    try {
        return platform::TBlockDevice(path).Size() < JournalBlock;
    } catch (const platform::Exception&) {
        return false;  // not readable: ReadJournal says why
    }
}

TJournalContents ReadJournal(const std::string& path) {
    platform::TBlockDevice journal(path);
    TBlockBuffer buffer = MakeRangeBuffer();
    TJournalContents contents;
    ReadHeader(journal, buffer.Data(), path, contents);
    // Entries count once a commit block closes them. A block that is neither a
    // sound entry nor a commit is where a crash cut the journal short, unless a
    // commit of this journal follows it: then the journal is damaged there, and
    // only the batches committed before the damage are trusted.
    std::size_t committed = 0;
    std::int64_t position = JournalBlock;
    const auto isCommit = [&](const std::uint8_t* block, std::int64_t* entries) {
        TUnpacker commit(block);
        std::uint32_t mark = 0;
        std::uint64_t key = 0;
        return commit.Get(mark) && mark == CommitMark && commit.Get(key) && key == contents.stampKey &&
               commit.Get(*entries) && SealHolds(commit, block);
    };
    while (position + JournalBlock <= journal.Size()) {
        journal.ReadAt(buffer.Data(), JournalBlock, position);
        std::int64_t entries = 0;
        if (isCommit(buffer.Data(), &entries)) {
            if (entries != static_cast<std::int64_t>(contents.ranges.size())) {
                contents.damaged = true;
                break;
            }
            committed = contents.ranges.size();
            position += JournalBlock;
            continue;
        }
        TUnpacker entry(buffer.Data());
        std::uint32_t mark = 0, crc = 0;
        TByteRange range;
        const std::int64_t data = position + JournalBlock;
        bool sound = entry.Get(mark) && mark == EntryMark && entry.Get(range.offset) && entry.Get(range.length) &&
                     entry.Get(crc) && SealHolds(entry, buffer.Data()) && range.offset >= 0 && range.length > 0 &&
                     range.length <= LargestRange && range.length % JournalBlock == 0 &&
                     data + range.length <= journal.Size();
        if (sound) {
            journal.ReadAt(buffer.Data(), range.length, data);
            sound = utils::Crc32(buffer.Data(), static_cast<std::size_t>(range.length)) == crc;
        }
        if (!sound) {
            for (std::int64_t later = position + JournalBlock; later + JournalBlock <= journal.Size();
                 later += JournalBlock) {
                journal.ReadAt(buffer.Data(), JournalBlock, later);
                if (isCommit(buffer.Data(), &entries)) {
                    contents.damaged = true;
                    break;
                }
            }
            break;
        }
        contents.ranges.push_back(range);
        contents.positions.push_back(data);
        position = data + range.length;
    }
    contents.uncommitted.assign(contents.ranges.begin() + static_cast<std::ptrdiff_t>(committed), contents.ranges.end());
    contents.ranges.resize(committed);
    contents.positions.resize(committed);
    return contents;
}

namespace {

bool IsBlank(const std::uint8_t* sector) {
    return std::all_of(sector, sector + SectorSize, [&](std::uint8_t byte) { return byte == sector[0]; }) &&
           (sector[0] == 0x00 || sector[0] == 0xFF);
}

}  // namespace

TDeviceEvidence ExamineDevice(const std::string& journalPath, const TJournalContents& contents,
                              platform::TBlockDevice& device) {
    platform::TBlockDevice journal(journalPath);
    TBlockBuffer saved = MakeRangeBuffer();
    TBlockBuffer found = MakeRangeBuffer();
    const TSectorStamp stamp(contents.stampKey);
    TDeviceEvidence evidence;
    for (std::size_t i = 0; i < contents.ranges.size(); ++i) {
        const TByteRange& range = contents.ranges[i];
        journal.ReadAt(saved.Data(), range.length, contents.positions[i]);
        try {
            device.ReadAt(found.Data(), range.length, range.offset);
        } catch (const platform::DeviceGoneError&) {
            throw;
        } catch (const platform::Exception&) {
            ++evidence.unreadableRanges;  // a failing sector says nothing either way
            continue;
        }
        for (std::int64_t sector = 0; sector < range.length; sector += SectorSize) {
            const std::uint8_t* mine = saved.Data() + sector;
            const std::uint8_t* there = found.Data() + sector;
            if (std::memcmp(mine, there, SectorSize) == 0) continue;
            if (stamp.StampedOffset(there) >= 0) {
                evidence.stamped = true;
            } else if (IsBlank(there)) {
                if (evidence.firstBlank < 0) evidence.firstBlank = range.offset + sector;
            } else if (evidence.firstForeign < 0) {
                evidence.firstForeign = range.offset + sector;
            }
        }
    }
    return evidence;
}

// Range by range, in the reverse order of saving (on a wrapping device the
// content saved first for a spot is written last): a range that already holds
// its saved bytes is left alone, one that fails is noted and the others go on.
// Then the device's medium, and every range read back and compared.
TRestoreResult RestoreFromJournal(const std::string& journalPath, const TJournalContents& contents,
                                  platform::TBlockDevice& device) {
    platform::TBlockDevice journal(journalPath);
    TBlockBuffer saved = MakeRangeBuffer();
    TBlockBuffer found = MakeRangeBuffer();
    TRestoreResult result;
    std::vector<std::string> failure(contents.ranges.size());
    for (std::size_t i = contents.ranges.size(); i-- > 0;) {
        const TByteRange& range = contents.ranges[i];
        journal.ReadAt(saved.Data(), range.length, contents.positions[i]);
        try {
            device.ReadAt(found.Data(), range.length, range.offset);
            if (std::memcmp(saved.Data(), found.Data(), static_cast<std::size_t>(range.length)) == 0) continue;
        } catch (const platform::DeviceGoneError&) {
            throw;
        } catch (const platform::Exception&) {
            // Unreadable: written all the same, which may mend it.
        }
        try {
            device.WriteAt(saved.Data(), range.length, range.offset);
            result.bytesRestored += range.length;
            ++result.rangesRestored;
        } catch (const platform::DeviceGoneError&) {
            throw;
        } catch (const platform::Exception& error) {
            failure[i] = error.Message();
        }
    }
    try {
        device.Flush();
    } catch (const platform::DeviceGoneError&) {
        throw;
    } catch (const platform::Exception& error) {
        for (std::string& reason : failure)
            if (reason.empty()) reason = error.Message();  // nothing is known to have reached the medium
    }
    // Read back: a sector whose saved content is this run's own stamp was saved
    // after an earlier write reached its spot through another address; its
    // spot's own content was saved earlier and is compared there.
    const TSectorStamp stamp(contents.stampKey);
    for (std::size_t i = 0; i < contents.ranges.size(); ++i) {
        const TByteRange& range = contents.ranges[i];
        if (failure[i].empty()) {
            journal.ReadAt(saved.Data(), range.length, contents.positions[i]);
            try {
                device.ReadAt(found.Data(), range.length, range.offset);
                for (std::int64_t sector = 0; sector < range.length && failure[i].empty(); sector += SectorSize) {
                    if (stamp.StampedOffset(saved.Data() + sector) >= 0) continue;
                    if (std::memcmp(saved.Data() + sector, found.Data() + sector, SectorSize) != 0)
                        failure[i] = platform::FormatText(texts::RestoreReadsOtherwise, {std::to_string(range.offset + sector)});
                }
            } catch (const platform::DeviceGoneError&) {
                throw;
            } catch (const platform::Exception& error) {
                failure[i] = error.Message();
            }
        }
        if (!failure[i].empty()) {
            result.left.push_back(i);
            result.failures.push_back({range, failure[i]});
        }
    }
    return result;
}

void KeepOnly(const std::string& journalPath, const TJournalContents& contents, const std::vector<std::size_t>& kept) {
    const std::string replacement = journalPath + ".reste";
    platform::RemoveDurably(replacement);  // a rewrite that a crash cut short
    {
        platform::TBlockDevice journal(journalPath);
        TBlockBuffer saved = MakeRangeBuffer();
        TProbeJournal rewritten(replacement, contents.identity, contents.stampKey);
        for (const std::size_t i : kept) {
            journal.ReadAt(saved.Data(), contents.ranges[i].length, contents.positions[i]);
            rewritten.Append(contents.ranges[i], saved.Data());
        }
        rewritten.MakeDurable();
    }
    if (const std::string reason = platform::ReplaceDurably(replacement, journalPath); !reason.empty()) {
        platform::RemoveDurably(replacement);
        throw platform::Exception(platform::FormatText(texts::JournalNotRewritten, {journalPath, reason}));
    }
}

}  // namespace engine
