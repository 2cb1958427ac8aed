/*
 * Measures how much of a block device really keeps its data: ranges are saved to a journal,
 * overwritten with stamps, read back, and then given their old content again. OpenFree refuses a
 * device in use, holds it for exclusive writing and loads a journal left by an earlier run, which
 * Probe restores before starting its own. RunRound does one round and adds to FPlaces, which is
 * judged as a whole to choose the next, narrower round. The journal is removed only once
 * RestoreJournal has succeeded or when nothing was written. Probe and Restore both return through
 * End.
 */
#include "engine/CapacityProbe.h"

#include <algorithm>
#include <cstddef>

#include "engine/ProbeJournal.h"
#include "engine/ProbeTexts.h"
#include "engine/SectorStamp.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "platform/DurableFile.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

// A buffer that an unbuffered transfer takes as it is (Windows' C library has no aligned_alloc).
class TAlignedBytes {
public:
    // Allocates one alignment more than asked, because the start may move forward by up to
    // alignment - 1 bytes and `size` bytes must still fit after it.
    explicit TAlignedBytes(std::int64_t size)
        : FBytes(static_cast<std::size_t>(size + platform::TBlockDevice::BufferAlignment)) {
        const auto address = reinterpret_cast<std::uintptr_t>(FBytes.data());
        const auto alignment = static_cast<std::uintptr_t>(platform::TBlockDevice::BufferAlignment);
        // The outer modulo leaves an aligned address where it is. With an alignment of 4096, a
        // remainder of 16 moves the start by 4080 bytes, and a remainder of 0 gives 4096 % 4096,
        // no move at all.
        FStart = reinterpret_cast<std::uint8_t*>(FBytes.data()) + (alignment - address % alignment) % alignment;
    }
    std::uint8_t* Get() const { return FStart; }

private:
    std::vector<std::byte> FBytes;
    // Points into the storage of FBytes, so it holds only as long as that vector lives and is not
    // resized.
    std::uint8_t* FStart;
};

// The separator depends on the text built so far, not on an index: "a" and "b" give "a, b", and an
// empty list gives an empty text.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// None shares the words of Mixed. The switch has no default label, so a compiler's switch warning
// can point at an enumerator added later.
std::string_view LostWords(TLostContent lost) {
    switch (lost) {
        case TLostContent::Zeros: return texts::LostZeros;
        case TLostContent::Ones: return texts::LostOnes;
        case TLostContent::OtherData: return texts::LostOtherData;
        case TLostContent::Errors: return texts::LostErrors;
        case TLostContent::None:
        case TLostContent::Mixed: break;
    }
    return texts::LostMixed;
}

// Only LosesWrites and Failing say what became of the lost data. The empty text at the end is
// reached only by a value outside the enum.
std::string VerdictWords(const TProbeResult& result) {
    switch (result.verdict) {
        case TProbeVerdict::Authentic: return std::string(texts::VerdictAuthentic);
        case TProbeVerdict::Wraps: return std::string(texts::VerdictWraps);
        case TProbeVerdict::LosesWrites: return platform::FormatText(texts::VerdictLoses, {LostWords(result.lost)});
        case TProbeVerdict::Failing: return platform::FormatText(texts::VerdictFailing, {LostWords(result.lost)});
    }
    return {};
}

}  // namespace

// Without a verdict the line carries no figures, only why there is none; an outcome other than
// Stopped or NotStarted reads as unfinished. Finish must have filled the result before the second
// form is used.
std::string ProbeSummaryLine(const TProbeResult& result, TOutcome outcome) {
    if (!result.verdictKnown)
        return platform::FormatText(texts::ProbeSummaryNoResult,
                                    {texts::ProbeName, outcome == TOutcome::Stopped      ? texts::VerdictStopped
                                                       : outcome == TOutcome::NotStarted ? texts::VerdictNotStarted
                                                                                         : texts::VerdictUnfinished});
    return platform::FormatText(texts::ProbeSummary,
                                {texts::ProbeName, VerdictWords(result), FormatByteSize(result.capacity),
                                 std::to_string(result.capacity), FormatByteSize(result.claimed),
                                 std::to_string(result.lastGoodSector)});
}

std::string RestoreSummaryLine(TOutcome outcome) {
    return platform::FormatText(texts::ProbeSummaryNoResult,
                                {texts::RestoreName, outcome == TOutcome::Passed       ? texts::RestoreSucceeded
                                                     : outcome == TOutcome::NotStarted ? texts::VerdictNotStarted
                                                                                       : texts::RestoreUnfinished});
}

TCapacityProbe::TCapacityProbe(TTestObserver& observer, TProbeOptions options)
    : FObserver(observer), FOptions(std::move(options)) {}

TCapacityProbe::~TCapacityProbe() = default;

// Reports the reason and returns NotStarted, so that a caller can pass the result straight to End.
// OpenFree ignores the value and signals the refusal with a null pointer instead.
TOutcome TCapacityProbe::Refuse(std::string_view message, TProbeRefusal refusal) {
    FRefusal = refusal;
    FObserver.ErrorLine(FContext, message);
    return TOutcome::NotStarted;
}

// Returns the held device, or null once Refuse has told the observer why. On the way it sets
// FIdentity, FJournalPath, FEarlier and the claimed size, which Probe, Restore and the summary
// rely on.
std::unique_ptr<platform::TBlockDevice> TCapacityProbe::OpenFree(const std::string& path) {
    platform::TDeviceStanding standing;
    try {
        standing = platform::DescribeDevice(path);
    } catch (const platform::AccessDeniedError& error) {
        Refuse(error.Message(), TProbeRefusal::AccessDenied);
        return nullptr;
    } catch (const platform::Exception& error) {
        Refuse(error.Message());
        return nullptr;
    }
    if (!standing.wholeDevice.empty()) {
        Refuse(platform::FormatText(texts::ProbePartition, {path, standing.wholeDevice}));
        return nullptr;
    }
    // Mounted volumes are no obstacle where holding the device dismounts them; elsewhere a file
    // system in use would be written under its owner.
    if (!standing.mounts.empty() && !standing.volumesDismountedWhenHeld) {
        Refuse(platform::FormatText(texts::ProbeMounted, {path, Joined(standing.mounts)}));
        return nullptr;
    }
    if (!standing.loopDevices.empty()) {
        Refuse(platform::FormatText(texts::ProbeImageAttached, {path, Joined(standing.loopDevices)}));
        return nullptr;
    }
    FIdentity = standing.identity;
    // The journal's name comes from the device's path, which another device may bear later. That
    // is why the identity stored inside the journal is compared below before its content is used.
    FJournalPath = JournalPathFor(FOptions.journalFolder, FIdentity.path);
    try {
        PrepareJournalFolder(FOptions.journalFolder);  // a journal is read or written only where no one else may write
    } catch (const platform::Exception& error) {
        Refuse(platform::FormatText(texts::JournalCannotBeWritten, {FJournalPath, error.Message()}));
        return nullptr;
    }
    std::unique_ptr<platform::TBlockDevice> device;
    try {
        device = std::make_unique<platform::TBlockDevice>(path, platform::TDeviceAccess::ExclusiveWrite);
        // What is held must be what was described: a path swapped for another device or file meanwhile is refused.
        if (!(device->Object() == standing.object))
            throw platform::Exception(platform::FormatText(platform::texts::DeviceChanged, {path}));
        // Read once the device is held: no other probe of it can still be writing this journal.
        if (platform::PathExists(FJournalPath)) {
            FEarlier = ReadJournal(FJournalPath);
            // Restoring another device's sectors here would destroy this one's data. Returning
            // null also releases the device, since the local pointer is its owner.
            if (!(FEarlier->identity == FIdentity)) {
                const platform::TDeviceIdentity& other = FEarlier->identity;
                // Names the journal's device by model and serial number, else by its backing file,
                // else by its path: model "M" with serial "7" gives "M 7".
                const std::string who = other.model.empty() ? other.backingFile.empty() ? other.path : other.backingFile
                                                            : other.model + (other.serial.empty() ? "" : " " + other.serial);
                Refuse(platform::FormatText(texts::JournalForAnother,
                                            {FJournalPath, who + ", " + FormatByteSize(other.size), path}));
                return nullptr;
            }
        }
    } catch (const platform::AccessDeniedError& error) {
        Refuse(error.Message(), TProbeRefusal::AccessDenied);
        return nullptr;
    } catch (const platform::Exception& error) {
        Refuse(error.Message());
        return nullptr;
    }
    FResult.claimed = device->Size();
    return device;
}

// `known` is the journal OpenFree has already read; null means that the file must be read now, as
// after the rounds of this probe. A false result leaves the journal in place, so that the restore
// can be tried again.
bool TCapacityProbe::RestoreJournal(platform::TBlockDevice& device, const TJournalContents* known) {
    try {
        const TJournalContents contents = known != nullptr ? *known : ReadJournal(FJournalPath);
        const TRestoreResult restored = RestoreFromJournal(FJournalPath, contents, device);
        // A negative firstMismatch means that no difference was found. Otherwise the journal is
        // kept, as it may be the only good copy of the old content.
        if (restored.firstMismatch >= 0) {
            FObserver.ErrorLine(FContext, platform::FormatText(texts::RestoreMismatch,
                                                               {std::to_string(restored.firstMismatch), FJournalPath}));
            return false;
        }
        FObserver.NoticeLine(FContext, platform::FormatText(texts::RestoreDone,
                                                            {FormatByteSize(restored.bytesRestored),
                                                             std::to_string(restored.rangesRestored)}));
    } catch (const platform::Exception& error) {
        FObserver.ErrorLine(FContext, platform::FormatText(texts::RestoreFailed, {FJournalPath, FPath, error.Message()}));
        return false;
    }
    // The old content is back by now, so a journal that cannot be removed is reported but does not
    // make the restore fail.
    if (const std::string reason = platform::RemoveDurably(FJournalPath); !reason.empty())
        FObserver.ErrorLine(FContext, platform::FormatText(texts::JournalNotRemoved, {FJournalPath, reason}));
    return true;
}

// Only puts back what an earlier probe left. FRestoreOnly is set first because End chooses the
// summary by it, for refusals too.
TOutcome TCapacityProbe::Restore(const std::string& path) {
    FRestoreOnly = true;
    FPath = path;
    FContext = platform::FormatText(texts::RestoreContext, {path});
    FObserver.TestStarted(TTestId::Capacity, path);
    std::unique_ptr<platform::TBlockDevice> device = OpenFree(path);
    TOutcome outcome = TOutcome::NotStarted;
    // When OpenFree returned null it has already reported its reason, so only the lack of a
    // journal is refused here.
    if (device && !FEarlier) {
        Refuse(platform::FormatText(texts::NoJournal, {path, FJournalPath}));
    } else if (device) {
        FObserver.ProbePhaseStarted(TProbePhase::RestoringEarlier);
        outcome = RestoreJournal(*device, &*FEarlier) ? TOutcome::Passed : TOutcome::Failed;
    }
    return End(outcome);
}

// FPlaces and FSaved gather over all the rounds and are not cleared here, so each probe needs an
// object of its own.
TOutcome TCapacityProbe::Probe(const std::string& path) {
    FPath = path;
    FContext = platform::FormatText(texts::ProbeContext, {path});
    FObserver.TestStarted(TTestId::Capacity, path);
    std::unique_ptr<platform::TBlockDevice> device = OpenFree(path);
    if (!device) {
        return End(TOutcome::NotStarted);
    }
    // The earlier journal has the same path as the one created below. Its content must be back on
    // the device first, or this probe would save the earlier stamps as if they were the owner's
    // data.
    if (FEarlier) {
        FObserver.NoticeLine(FContext, texts::JournalRestoredFirst);
        FObserver.ProbePhaseStarted(TProbePhase::RestoringEarlier);
        if (!RestoreJournal(*device, &*FEarlier)) return End(TOutcome::Failed);
    }
    FLogical = device->LogicalSector();
    FSizes.claimed = device->Size();
    FSizes.placeBytes = PlaceBytesFor(device->LogicalSector(), device->PhysicalSector());
    FSizes.cacheBytes = FOptions.cacheBytes;
    const std::vector<std::int64_t> firstRound = FirstRoundPlaces(FSizes);
    // Refused before a key or a new journal is made, so this probe leaves nothing behind to
    // restore.
    if (firstRound.size() < 2) {
        return End(Refuse(platform::FormatText(texts::ProbeTooSmall, {path, FormatByteSize(FSizes.claimed)})));
    }
    FKey = TSectorStamp::NewKey();
    std::unique_ptr<TProbeJournal> journal;
    try {
        // The journal receives the same key that RunRound stamps with.
        journal = std::make_unique<TProbeJournal>(FJournalPath, FIdentity, FKey);
    } catch (const platform::Exception& error) {
        return End(Refuse(platform::FormatText(texts::JournalCannotBeWritten, {FJournalPath, error.Message()})));
    }
    FObserver.ProbeOpened({path, FSizes.claimed, FLogical, FSizes.placeBytes,
                           static_cast<std::int64_t>(firstRound.size()), FJournalPath});
    TOutcome outcome = TOutcome::Failed;
    TProbeFinding finding;
    try {
        if (!RunRound(*device, *journal, firstRound, 1)) {
            // Nothing was written to the device: there is nothing to restore.
            journal.reset();
            platform::RemoveDurably(FJournalPath);
            // RunRound has already reported the error, so the refusal is set directly; Refuse
            // would add a second error line.
            FRefusal = TProbeRefusal::Refused;
            return End(TOutcome::NotStarted);
        }
        finding = JudgeDevice(FPlaces, FSizes.claimed);
        // Another round is worth running only while the verdict is LosesWrites: its places lie
        // between keptEnd and lostEnd. The loop ends on a stop, on another verdict, when no place
        // is left to try, or when a round cannot save. In that last case the finding of the rounds
        // before still stands.
        for (int round = 2; !FObserver.StopRequested() && finding.verdict == TProbeVerdict::LosesWrites; ++round) {
            const std::vector<std::int64_t> places = NarrowingPlaces(FSizes, finding.keptEnd, finding.lostEnd);
            if (places.empty() || !RunRound(*device, *journal, places, round)) break;
            finding = JudgeDevice(FPlaces, FSizes.claimed);
        }
        journal.reset();  // closed before it is read back
        FObserver.ProbePhaseStarted(TProbePhase::Restoring);
        const bool restored = RestoreJournal(*device);
        // The restore has run even after a stop. A stop outranks the finding, so Finish is skipped
        // and the summary gives no verdict; a failed restore likewise leaves the outcome at
        // Failed, without a verdict.
        if (FObserver.StopRequested()) {
            outcome = TOutcome::Stopped;
        } else if (restored) {
            Finish(finding);
            outcome = finding.verdict == TProbeVerdict::Authentic ? TOutcome::Passed : TOutcome::Failed;
        }
    } catch (const TDeviceGone&) {
        outcome = TOutcome::Failed;
    }
    return End(outcome);
}

// The verdict's summary, if there is one, was written by Finish and is kept. The observer gets the
// result before the end of the test.
TOutcome TCapacityProbe::End(TOutcome outcome) {
    if (!FResult.verdictKnown) FResult.summary = FRestoreOnly ? RestoreSummaryLine(outcome) : ProbeSummaryLine(FResult, outcome);
    FObserver.ProbeFinished(FResult);
    FObserver.TestEnded(TTestId::Capacity, outcome);
    return outcome;
}

// Must not return: after a failed read, save would otherwise go on to journal a buffer that was
// never filled. The exception unwinds to Probe, which attempts no restore, and the message names
// the journal that is still needed.
void TCapacityProbe::Gone(const std::string& reason) {
    FObserver.ErrorLine(FContext, platform::FormatText(texts::ProbeDeviceGone, {FJournalPath, FPath, reason}));
    throw TDeviceGone{};
}

// Relies on FSaved being sorted and merged. With 0-4096 and 8192-12288 saved, a query for
// 4096-8192 finds the first range, whose end of 4096 is too low, and answers false.
bool TCapacityProbe::AlreadySaved(const TByteRange& range) const {
    // The merged range that starts at or before it, if any, must hold it whole.
    auto after = std::upper_bound(FSaved.begin(), FSaved.end(), range.offset,
                                  [](std::int64_t offset, const TByteRange& saved) { return offset < saved.offset; });
    return after != FSaved.begin() && std::prev(after)->End() >= range.End();
}

void TCapacityProbe::NoteSaved(const TByteRange& range) {
    FSaved.push_back(range);
    std::sort(FSaved.begin(), FSaved.end(), [](const TByteRange& a, const TByteRange& b) { return a.offset < b.offset; });
    std::vector<TByteRange> merged;
    for (const TByteRange& saved : FSaved) {
        // Ranges that merely touch are joined too, so a later query across both finds one entry.
        // The maximum keeps the longer end when one range lies inside the other: 0-8 with 4-6
        // stays 0-8.
        if (!merged.empty() && saved.offset <= merged.back().End()) {
            merged.back().length = std::max(merged.back().End(), saved.End()) - merged.back().offset;
        } else {
            merged.push_back(saved);
        }
    }
    FSaved = std::move(merged);
}

// Saves, writes, reads back. A range whose content cannot be read is never
// written (its content could not be saved): its place counts as unreadable.
// Ranges written earlier in this probe are not saved again: the journal holds
// what they held before the probe's first write there.
bool TCapacityProbe::RunRound(platform::TBlockDevice& device, TProbeJournal& journal,
                              const std::vector<std::int64_t>& places, int round) {
    // The filler is worked out from the places of all rounds together, in ascending order, not
    // just from this round's.
    std::vector<std::int64_t> allPlaces;
    for (const TPlaceResult& place : FPlaces) allPlaces.push_back(place.offset);
    allPlaces.insert(allPlaces.end(), places.begin(), places.end());
    std::sort(allPlaces.begin(), allPlaces.end());
    const std::vector<TByteRange> filler = FillerRanges(FSizes, allPlaces);

    const std::int64_t placeBytes = FSizes.placeBytes;
    // One buffer serves saving, stamping and reading in turn, so it must hold the longer of a
    // place and a filler piece.
    TAlignedBytes buffer(std::max(placeBytes, FSizes.fillerPiece));
    std::vector<bool> writable(places.size(), false);
    std::vector<bool> fillerWritable(filler.size(), false);

    // Every range this round writes, saved first.
    const auto save = [&](const TByteRange& range) {
        if (AlreadySaved(range)) return true;
        try {
            device.ReadAt(buffer.Get(), range.length, range.offset);
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
            return false;
        }
        // Noted only after Append has returned: a range whose append threw must not count as
        // saved.
        journal.Append(range, buffer.Get());
        NoteSaved(range);
        return true;
    };
    FObserver.ProbePhaseStarted(TProbePhase::Saving);
    try {
        for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i)
            writable[i] = save({places[i], placeBytes});
        for (std::size_t i = 0; i < filler.size() && !FObserver.StopRequested(); ++i)
            fillerWritable[i] = save(filler[i]);
        // Every saved range must be durable before the first write below; otherwise a power cut
        // could lose both the device's old content and its copy.
        journal.MakeDurable();
    } catch (const TDeviceGone&) {
        // Passed on to Probe, so that a vanished device is not handled as a journal failure.
        throw;
    } catch (const platform::Exception& error) {
        // The journal failed: nothing of this round is written.
        FObserver.ErrorLine(FContext, platform::FormatText(texts::JournalCannotBeWritten, {journal.Path(), error.Message()}));
        return false;
    }

    const TSectorStamp stamp(FKey);
    const auto write = [&](const TByteRange& range) {
        // Stamped afresh for each range, since the stamp depends on the offset and the buffer
        // still holds the range before.
        stamp.Stamp(buffer.Get(), range.length, range.offset);
        try {
            device.WriteAt(buffer.Get(), range.length, range.offset);
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
            return false;
        }
        return true;
    };
    FObserver.ProbePhaseStarted(TProbePhase::Writing);
    // A failed write clears the flag, so the place is reported unreadable without being read.
    for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i)
        if (writable[i]) writable[i] = write({places[i], placeBytes});
    // Filler is written but never read back or judged, so the result of its write is not kept.
    for (std::size_t i = 0; i < filler.size() && !FObserver.StopRequested(); ++i)
        if (fillerWritable[i]) write(filler[i]);
    try {
        device.Flush();
    } catch (const platform::DeviceGoneError& error) {
        Gone(error.Message());
    } catch (const platform::Exception&) {
        // What did not reach the medium reads back as lost.
    }

    // Returns true after a stop as well: ranges may have been written, and false would make Probe
    // discard the first round's journal without restoring it.
    if (FObserver.StopRequested()) return true;
    FObserver.ProbePhaseStarted(TProbePhase::Reading);
    for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i) {
        // Starts as Unreadable, which stands when the place was not saved or written, or when its
        // read fails.
        TPlaceResult result{places[i], placeBytes, TPlaceState::Unreadable};
        if (writable[i]) {
            try {
                device.ReadAt(buffer.Get(), placeBytes, places[i]);
                result = JudgePlace(stamp, buffer.Get(), placeBytes, places[i]);
            } catch (const platform::DeviceGoneError& error) {
                Gone(error.Message());
            } catch (const platform::Exception&) {
            }
        }
        FPlaces.push_back(result);
        FObserver.ProbePlaceRead(result, round);
    }
    return true;
}

// Called only after a successful restore without a stop. The summary comes last because it is
// built from the fields set above it, verdictKnown included.
void TCapacityProbe::Finish(TProbeFinding finding) {
    FResult.verdict = finding.verdict;
    FResult.capacity = finding.capacity;
    FResult.lost = finding.lost;
    // Sectors count from 0: a capacity of 1,048,576 bytes in sectors of 512 gives 2048 - 1 = 2047,
    // and a capacity of 0 gives -1.
    FResult.lastGoodSector = finding.capacity / FLogical - 1;
    FResult.verdictKnown = true;
    FResult.summary = ProbeSummaryLine(FResult, finding.verdict == TProbeVerdict::Authentic ? TOutcome::Passed
                                                                                            : TOutcome::Failed);
}

}  // namespace engine
