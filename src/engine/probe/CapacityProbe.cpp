/*
 * Finds how much of a device really keeps data, by writing stamped sectors at chosen places and
 * reading them back, then puts the earlier content back. OpenFree refuses a device in use, holds
 * it and looks for a journal left by an earlier probe; Probe restores from that journal first,
 * then runs rounds whose results gather in FPlaces and FRuns and are judged together. The order
 * within a round protects the content: places go to the journal, the journal is made durable, only
 * then is the device written. Finish records a verdict, and End reports the result.
 */
#include "engine/probe/CapacityProbe.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "engine/probe/ProbeJournal.h"
#include "engine/probe/ProbeTexts.h"
#include "engine/SectorStamp.h"
#include "platform/BlockDevice.h"
#include "platform/DeviceStanding.h"
#include "platform/DurableFile.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string_view LostWords(TLostContent lost) {
    switch (lost) {
        case TLostContent::Zeros: return texts::LostZeros;
        case TLostContent::Ones: return texts::LostOnes;
        case TLostContent::OtherData: return texts::LostOtherData;
        case TLostContent::RecentData: return texts::LostRecentData;
        case TLostContent::Errors: return texts::LostErrors;
        case TLostContent::None:
        case TLostContent::Mixed: break;
    }
    return texts::LostMixed;
}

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

// With a known verdict the outcome is not looked at; without one it alone chooses the words, and
// anything but Stopped or NotStarted reads as unfinished. A lastGoodSector of -1, which a capacity
// of 0 gives, is told as having no usable sector.
std::string ProbeSummaryLine(const TProbeResult& result, TOutcome outcome) {
    if (!result.verdictKnown)
        return platform::FormatText(texts::ProbeSummaryNoResult,
                                    {texts::ProbeName, outcome == TOutcome::Stopped      ? texts::VerdictStopped
                                                       : outcome == TOutcome::NotStarted ? texts::VerdictNotStarted
                                                                                         : texts::VerdictUnfinished});
    return platform::FormatText(texts::ProbeSummary,
                                {texts::ProbeName, VerdictWords(result), FormatByteSize(result.capacity),
                                 std::to_string(result.capacity), FormatByteSize(result.claimed),
                                 result.lastGoodSector >= 0 ? std::to_string(result.lastGoodSector)
                                                            : std::string(texts::NoUsableSector)});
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

// Tells why and hands back NotStarted, so that a caller can write End(Refuse(...)). It does not
// end the test: End must still follow. FContext must be set before, since the line carries it.
TOutcome TCapacityProbe::Refuse(std::string_view message, TProbeRefusal refusal) {
    FRefusal = refusal;
    FObserver.Notify(TErrorLine{FContext, message});
    return TOutcome::NotStarted;
}

// Returns the device held for exclusive writing, or null once the reason has been told. On the way
// it fills FIdentity, FJournalPath, FEarlier and FResult.claimed, which Restore and Probe rely on.
// The checks on the description come before the open; the journal is looked up after it.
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
    // Mounts alone do not refuse: where holding the device dismounts its volumes, the probe may go
    // on.
    if (!standing.mounts.empty() && !standing.volumesDismountedWhenHeld) {
        Refuse(platform::FormatText(texts::ProbeMounted, {path, Joined(standing.mounts)}));
        return nullptr;
    }
    if (!standing.loopDevices.empty()) {
        Refuse(platform::FormatText(texts::ProbeImageAttached, {path, Joined(standing.loopDevices)}));
        return nullptr;
    }
    // The exclusive open alone would miss a loop device over it, a writer without O_EXCL and a locked
    // card, and would not say that a busy device is swap.
    if (!standing.backingFor.empty()) {
        Refuse(platform::FormatText(texts::ProbeDeviceAttached, {path, Joined(standing.backingFor)}));
        return nullptr;
    }
    if (standing.writeProtected) {
        Refuse(platform::FormatText(texts::ProbeWriteProtected, {path}));
        return nullptr;
    }
    if (!standing.swaps.empty()) {
        Refuse(platform::FormatText(texts::ProbeSwap, {path, Joined(standing.swaps)}));
        return nullptr;
    }
    if (!standing.writers.empty()) {
        std::vector<std::string> writers;
        for (const platform::TDeviceHolder& writer : standing.writers)
            writers.push_back(platform::FormatText(texts::ProbeWriter, {writer.command, std::to_string(writer.process)}));
        Refuse(platform::FormatText(texts::ProbeWriters, {path, Joined(writers)}));
        return nullptr;
    }
    FIdentity = standing.identity;
    // Built from the identity's path, not the one the caller gave; FindJournalOf below may still
    // replace it with a journal found under another name.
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
        // Read once the device is held: no other probe of it can still be writing its journal. The
        // device's journal is found by who the device is, whatever name it had when it was probed.
        // A journal shorter than its header was cut before the header reached its medium, and
        // nothing is written to a device before that: it only goes.
        if (platform::PathExists(FJournalPath) && IsCutBeforeItsHeader(FJournalPath)) {
            if (const std::string reason = platform::RemoveDurably(FJournalPath); reason.empty())
                FObserver.Notify(TNoticeLine{FContext, platform::FormatText(texts::JournalNeverBegun, {FJournalPath})});
        }
        if (const std::optional<std::string> ours = FindJournalOf(FOptions.journalFolder, FIdentity, FJournalPath)) {
            // From here on the found file is the one read, cut down or removed. FEarlier being set
            // is what makes Probe restore first and lets Restore go on.
            FJournalPath = *ours;
            FEarlier = ReadJournal(FJournalPath);
        } else if (platform::PathExists(FJournalPath)) {
            // The name is taken by a journal of another device, whose content may still depend on
            // it: refusing keeps that file from being replaced.
            const TJournalContents another = ReadJournal(FJournalPath);
            const platform::TDeviceIdentity& other = another.identity;
            const std::string who = other.model.empty() ? other.backingFile.empty() ? other.path : other.backingFile
                                                        : other.model + (other.serial.empty() ? "" : " " + other.serial);
            Refuse(platform::FormatText(texts::JournalForAnother,
                                        {FJournalPath, who + ", " + FormatByteSize(other.size), other.path}));
            return nullptr;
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

// This run's stamps where a first round of this device writes its places, or in the entries that no
// commit closed: the first offset that holds one, or -1. (The filler writes back what it read: no stamp.)
std::int64_t TCapacityProbe::FirstStampOf(platform::TBlockDevice& device, const TJournalContents& contents) {
    // FSizes is not filled yet when an earlier journal is dealt with, so the sizes are worked out
    // here from the device. They must follow the same rules as in Probe, or the places looked at
    // would not be those a first round writes.
    TProbeSizes sizes = FSizes;
    sizes.claimed = device.Size();
    sizes.placeBytes = PlaceBytesFor(device.LogicalSector(), device.PhysicalSector());
    sizes.cacheBytes = FOptions.cacheBytes;
    std::vector<TByteRange> looked = contents.uncommitted;
    const std::vector<std::int64_t> places = FirstRoundPlaces(sizes);
    for (const std::int64_t place : places) looked.push_back({place, sizes.placeBytes});
    const TSectorStamp stamp(contents.stampKey);
    const std::int64_t bufferBytes = std::max(sizes.placeBytes, sizes.fillerPiece);
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(bufferBytes));
    for (const TByteRange& range : looked) {
        for (std::int64_t done = 0; done < range.length;) {
            const std::int64_t piece = std::min(range.length - done, bufferBytes);
            try {
                device.ReadAt(buffer.Data(), piece, range.offset + done);
            } catch (const platform::DeviceGoneError&) {
                // Let through to RestoreJournal, which reports it. Other read errors only skip the
                // piece, since what cannot be read shows no stamp.
                throw;
            } catch (const platform::Exception&) {
                done += piece;
                continue;
            }
            for (std::int64_t sector = 0; sector < piece; sector += SectorSize)
                if (stamp.StampedOffset(buffer.Data() + sector) >= 0) return range.offset + done + sector;
            done += piece;
        }
    }
    return -1;
}

// Writes the journal's content back and settles what becomes of the journal. `known` is a journal
// already read, null to read the file; `earlier` asks for proof that the device is still the one
// probed. Restored means the file is no longer needed, Partly that it stays for another try,
// Refused that nothing was written. A device that goes away leaves through the exception of Gone
// instead.
TCapacityProbe::TRestoreEnd TCapacityProbe::RestoreJournal(platform::TBlockDevice& device,
                                                           const TJournalContents* known, bool earlier) {
    const auto forget = [&](std::string_view notice) {
        if (!notice.empty()) FObserver.Notify(TNoticeLine{FContext, notice});
        if (const std::string reason = platform::RemoveDurably(FJournalPath); !reason.empty())
            FObserver.Notify(
                TErrorLine{FContext, platform::FormatText(texts::JournalNotRemoved, {FJournalPath, reason})});
        return TRestoreEnd::Restored;
    };
    try {
        const TJournalContents contents = known != nullptr ? *known : ReadJournal(FJournalPath);
        if (earlier) {
            // Nothing is written back before the device shows it is the one probed and unchanged since.
            if (contents.ranges.empty() && !contents.damaged) {
                // Without a committed entry the device should not have been written. A stamp found
                // all the same contradicts the journal, and deleting it as useless would hide
                // that, so both stay as they are.
                if (const std::int64_t stamped = FirstStampOf(device, contents); stamped >= 0) {
                    FObserver.Notify(
                        TErrorLine{FContext, platform::FormatText(texts::JournalWithoutCommitStamped,
                                                                  {FJournalPath, FPath, std::to_string(stamped)})});
                    return TRestoreEnd::Refused;
                }
                return forget(platform::FormatText(texts::RestoreNothingToDo, {FPath, FJournalPath}));
            }
            // The findings are taken in order: a foreign range stops the restore, then a blank one
            // when no stamp vouches for the device. Last, when there is no stamp, no blank and no
            // foreign range, nothing needs putting back.
            const TDeviceEvidence evidence = ExamineDevice(FJournalPath, contents, device);
            if (evidence.firstForeign >= 0) {
                FObserver.Notify(TErrorLine{
                    FContext, platform::FormatText(texts::RestoreDeviceChanged,
                                                   {FPath, std::to_string(evidence.firstForeign), FJournalPath})});
                return TRestoreEnd::Refused;
            }
            if (!evidence.stamped && evidence.firstBlank >= 0) {
                FObserver.Notify(TErrorLine{
                    FContext, platform::FormatText(texts::RestoreNoEvidence,
                                                   {FPath, std::to_string(evidence.firstBlank), FJournalPath})});
                return TRestoreEnd::Refused;
            }
            // A damaged journal or an unreadable range rules this shortcut out: either could hide
            // content still to be restored.
            if (!evidence.stamped && evidence.unreadableRanges == 0 && !contents.damaged)
                return forget(platform::FormatText(texts::RestoreNothingToDo, {FPath, FJournalPath}));
        }
        const TRestoreResult restored = RestoreFromJournal(FJournalPath, contents, device);
        std::int64_t leftBytes = 0;
        for (const TRangeLeft& left : restored.failures) {
            leftBytes += left.range.length;
            // The end told is inclusive: a range at 4096 of 8192 bytes reads 4096 to 12287.
            FObserver.Notify(TErrorLine{
                FContext, platform::FormatText(texts::RestoreRangeLeft,
                                               {std::to_string(left.range.offset), std::to_string(left.range.End() - 1),
                                                FormatByteSize(left.range.length), left.reason, FJournalPath})});
        }
        // -1 says that nothing was left. Otherwise the search for the lowest offset starts from a
        // real one, as -1 would win every comparison.
        FFirstLeft = restored.failures.empty() ? -1 : restored.failures.front().range.offset;
        for (const TRangeLeft& left : restored.failures) FFirstLeft = std::min(FFirstLeft, left.range.offset);
        // A damaged journal is kept whole even if its readable ranges went back, since what the
        // rest held is unknown; that is why KeepOnly below leaves it alone.
        if (contents.damaged) {
            FObserver.Notify(
                TErrorLine{FContext, platform::FormatText(texts::JournalDamagedKept,
                                                          {FJournalPath, std::to_string(contents.ranges.size())})});
        }
        if (!restored.left.empty() && !contents.damaged) {
            // Cuts the journal down to what the device did not take, so that a later restore does
            // not write the other ranges a second time.
            KeepOnly(FJournalPath, contents, restored.left);
            FObserver.Notify(TErrorLine{
                FContext,
                platform::FormatText(texts::RestorePartly, {std::to_string(restored.left.size()),
                                                            FormatByteSize(leftBytes), FJournalPath, FPath})});
        }
        // Not one range taken back: the device no longer answers (a vanished medium gives plain errors).
        FNothingTakenBack = !contents.ranges.empty() && restored.left.size() == contents.ranges.size();
        if (!restored.left.empty() || contents.damaged) return TRestoreEnd::Partly;
        return forget(platform::FormatText(texts::RestoreDone, {FormatByteSize(restored.bytesRestored),
                                                                std::to_string(restored.rangesRestored)}));
    } catch (const platform::DeviceGoneError& error) {
        // Gone throws, so this branch never runs off the end of the function, and the handler
        // below does not catch what is thrown here.
        Gone(error.Message());
    } catch (const platform::Exception& error) {
        FObserver.Notify(
            TErrorLine{FContext, platform::FormatText(texts::RestoreFailed, {FJournalPath, FPath, error.Message()})});
        return TRestoreEnd::Partly;
    }
}

// Puts an earlier journal back without probing. FRestoreOnly makes End choose the restore's
// wording. A device that cannot be opened, has no journal or is refused by the examination ends as
// NotStarted; content left behind ends as Failed.
TOutcome TCapacityProbe::Restore(const std::string& path) {
    FRestoreOnly = true;
    FPath = path;
    FContext = platform::FormatText(texts::RestoreContext, {path});
    FObserver.Notify(TTestStarted{TTestId::Capacity, path});
    std::unique_ptr<platform::TBlockDevice> device = OpenFree(path);
    TOutcome outcome = TOutcome::NotStarted;
    if (device && !FEarlier) {
        Refuse(platform::FormatText(texts::NoJournal, {path, FJournalPath}));
    } else if (device) {
        FObserver.Notify(TProbePhaseStarted{TProbePhase::RestoringEarlier});
        switch (RestoreJournal(*device, &*FEarlier, true)) {
            case TRestoreEnd::Restored: outcome = TOutcome::Passed; break;
            case TRestoreEnd::Partly: outcome = TOutcome::Failed; break;
            case TRestoreEnd::Refused: FRefusal = TProbeRefusal::Refused; break;
        }
    }
    return End(outcome);
}

// Once the journal is open, the way leads from the rounds to the restore and then to the verdict.
// The verdict comes last because a device that does not take its content back can change it. Any
// verdict but Authentic ends as Failed.
TOutcome TCapacityProbe::Probe(const std::string& path) {
    FPath = path;
    FContext = platform::FormatText(texts::ProbeContext, {path});
    FObserver.Notify(TTestStarted{TTestId::Capacity, path});
    std::unique_ptr<platform::TBlockDevice> device = OpenFree(path);
    if (!device) {
        return End(TOutcome::NotStarted);
    }
    // Set before an earlier journal is dealt with, as FinishFailingAt divides by it.
    FLogical = device->LogicalSector();
    if (FEarlier) {
        FObserver.Notify(TNoticeLine{FContext, texts::JournalRestoredFirst});
        FObserver.Notify(TProbePhaseStarted{TProbePhase::RestoringEarlier});
        switch (RestoreJournal(*device, &*FEarlier, true)) {
            case TRestoreEnd::Restored: break;
            case TRestoreEnd::Refused: FRefusal = TProbeRefusal::Refused; return End(TOutcome::NotStarted);
            case TRestoreEnd::Partly:
                // What the device would not take back is a fault of its own: the verdict that applies, and no new
                // probe over content that is still in the journal.
                if (FFirstLeft >= 0) FinishFailingAt(FFirstLeft, device->Size());
                // With no offset to blame, as when the journal is damaged but its readable ranges
                // went back, no verdict is set and End words the probe as unfinished.
                return End(TOutcome::Failed);
        }
    }
    FSizes.claimed = device->Size();
    FSizes.placeBytes = PlaceBytesFor(device->LogicalSector(), device->PhysicalSector());
    FSizes.cacheBytes = FOptions.cacheBytes;
    const std::vector<std::int64_t> firstRound = FirstRoundPlaces(FSizes);
    // Checked before the journal is created, so that this refusal leaves no new file behind.
    if (firstRound.size() < 2) {
        return End(Refuse(platform::FormatText(texts::ProbeTooSmall, {path, FormatByteSize(FSizes.claimed)})));
    }
    // With a new key, stamps left by an earlier probe are not taken for this one's. The key goes
    // into the journal, where a later restore needs it to recognise this probe's stamps.
    FKey = TSectorStamp::NewKey();
    std::unique_ptr<TProbeJournal> journal;
    try {
        journal = std::make_unique<TProbeJournal>(FJournalPath, FIdentity, FKey);
    } catch (const platform::Exception& error) {
        return End(Refuse(platform::FormatText(texts::JournalCannotBeWritten, {FJournalPath, error.Message()})));
    }
    FObserver.Notify(TProbeFacts{path, FSizes.claimed, FLogical, FSizes.placeBytes,
                                 static_cast<std::int64_t>(firstRound.size()), FJournalPath});
    TOutcome outcome = TOutcome::Failed;
    TProbeFinding finding;
    try {
        if (!RunRound(*device, *journal, firstRound, 1)) {
            // Nothing was written to the device: there is nothing to restore.
            journal.reset();
            platform::RemoveDurably(FJournalPath);
            FRefusal = TProbeRefusal::Refused;
            return End(TOutcome::NotStarted);
        }
        // Judged on the places and stamp runs of all rounds so far, so that a round narrows the
        // last finding instead of starting anew.
        finding = JudgeDevice(FPlaces, FRuns, FSizes.claimed);
        // Only these two verdicts are narrowed further; Wraps and Authentic end the search at
        // once.
        for (int round = 2; !FObserver.StopRequested() && (finding.verdict == TProbeVerdict::LosesWrites ||
                                                           finding.verdict == TProbeVerdict::Failing);
             ++round) {
            const std::vector<std::int64_t> places = NarrowingPlaces(FSizes, finding.keptEnd, finding.lostEnd);
            // A round that fails on its journal ends the narrowing, not the probe: earlier rounds
            // may have written to the device, so the finding so far stands and the restore must
            // still follow.
            if (places.empty() || !RunRound(*device, *journal, places, round, finding.lostPlace)) break;
            finding = JudgeDevice(FPlaces, FRuns, FSizes.claimed);
        }
        journal.reset();  // closed before it is read back
        FObserver.Notify(TProbePhaseStarted{TProbePhase::Restoring});
        // No evidence is asked for, as the device has been held since this probe wrote to it. Null
        // makes the journal be read from its file, so what goes back is what the file holds.
        const TRestoreEnd restored = RestoreJournal(*device, nullptr, false);
        // A stop is looked at after the restore, which it does not skip, and it leaves the verdict
        // untold.
        if (FObserver.StopRequested()) {
            outcome = TOutcome::Stopped;
        } else if (restored == TRestoreEnd::Restored) {
            Finish(finding);
            outcome = finding.verdict == TProbeVerdict::Authentic ? TOutcome::Passed : TOutcome::Failed;
        } else if (!FNothingTakenBack) {
            // The verdict is told all the same; a device that will not take its content back is failing there.
            if (FFirstLeft >= 0 && (finding.verdict == TProbeVerdict::Authentic || FFirstLeft < finding.capacity))
                FinishFailingAt(FFirstLeft, FSizes.claimed);
            else
                Finish(finding);
            // The lower limit wins: with 8 GiB found and the first unrestored byte at 2 GiB, the
            // verdict becomes Failing at 2 GiB. With that byte at 9 GiB the finding stands, unless
            // it was Authentic.
            outcome = TOutcome::Failed;
        } else {
            // No range went back, so the device may have stopped working during the probe and its
            // answers prove little: no verdict is set, and End words it as unfinished.
            outcome = TOutcome::Failed;
        }
    } catch (const TDeviceGone&) {
        // Gone has already told the reason. The journal's file is left in place for a later
        // restore.
        outcome = TOutcome::Failed;
    }
    return End(outcome);
}

// Builds a verdict from a place the device would not take back, rounded down to a sector: offset
// 1,000,000 with 512-byte sectors gives 999,936. `claimed` is passed in because FSizes is not
// filled yet when an earlier journal leads here.
void TCapacityProbe::FinishFailingAt(std::int64_t offset, std::int64_t claimed) {
    TProbeFinding finding;
    finding.verdict = TProbeVerdict::Failing;
    finding.capacity = offset / FLogical * FLogical;
    finding.lost = TLostContent::Errors;
    FResult.claimed = claimed;
    Finish(finding);
}

// Fills the summary only where Finish has not, then sends the result ahead of the test's end.
TOutcome TCapacityProbe::End(TOutcome outcome) {
    if (!FResult.verdictKnown) FResult.summary = FRestoreOnly ? RestoreSummaryLine(outcome) : ProbeSummaryLine(FResult, outcome);
    FObserver.Notify(TProbeResult{FResult});
    FObserver.Notify(TTestEnded{TTestId::Capacity, outcome});
    return outcome;
}

// Never returns: the handlers and lambdas that call it need no value after it. The message names
// the journal because that file still holds what the places contained.
void TCapacityProbe::Gone(const std::string& reason) {
    FObserver.Notify(TErrorLine{FContext, platform::FormatText(texts::ProbeDeviceGone, {FJournalPath, FPath, reason})});
    throw TDeviceGone{};
}

// FSaved is sorted and its ranges neither overlap nor touch, so one candidate is enough. With [0,
// 8192) saved, [4096, 8192) is held but [4096, 12288) is not: a range saved in part counts as
// unsaved.
bool TCapacityProbe::AlreadySaved(const TByteRange& range) const {
    // The merged range that starts at or before it, if any, must hold it whole.
    auto after = std::upper_bound(FSaved.begin(), FSaved.end(), range.offset,
                                  [](std::int64_t offset, const TByteRange& saved) { return offset < saved.offset; });
    return after != FSaved.begin() && std::prev(after)->End() >= range.End();
}

// Keeps the order AlreadySaved relies on. Touching ranges merge too: [0, 4096) and [4096, 8192)
// become [0, 8192), so that a range lying across both is found.
void TCapacityProbe::NoteSaved(const TByteRange& range) {
    FSaved.push_back(range);
    std::sort(FSaved.begin(), FSaved.end(), [](const TByteRange& a, const TByteRange& b) { return a.offset < b.offset; });
    std::vector<TByteRange> merged;
    for (const TByteRange& saved : FSaved) {
        if (!merged.empty() && saved.offset <= merged.back().End()) {
            // The larger end is taken because a range can lie wholly inside the one before it.
            merged.back().length = std::max(merged.back().End(), saved.End()) - merged.back().offset;
        } else {
            merged.push_back(saved);
        }
    }
    FSaved = std::move(merged);
}

// Saves the places, writes them, rewrites the filler, reads the places back.
// A place whose content cannot be read is never written (its content could
// not be saved): it counts as unreadable. Places written earlier in this probe
// are not saved again: the journal holds what they held before the probe's
// first write there.
bool TCapacityProbe::RunRound(platform::TBlockDevice& device, TProbeJournal& journal,
                              const std::vector<std::int64_t>& places, int round, std::int64_t sentinel) {
    // FPlaces also holds the faults the filler met in round 1, so FillerRanges is given these
    // along with the places, in order of offset.
    std::vector<std::int64_t> allPlaces;
    for (const TPlaceResult& place : FPlaces) allPlaces.push_back(place.offset);
    allPlaces.insert(allPlaces.end(), places.begin(), places.end());
    std::sort(allPlaces.begin(), allPlaces.end());
    // Stretches that show this probe's stamps are not written back: the filler goes on until it has
    // written its length all the same, or read a quarter more.
    TProbeSizes longer = FSizes;
    // The extra quarter is room, not a target: with a cache of 4 GiB, ranges for 5 GiB are asked
    // for, while the loop below stops by what was really written back.
    longer.cacheBytes = FSizes.cacheBytes + FSizes.cacheBytes / 4;
    const std::vector<TByteRange> filler = FillerRanges(longer, allPlaces);

    const std::int64_t placeBytes = FSizes.placeBytes;
    // One buffer serves the saving, the stamping, the filler and the reading, each overwriting
    // what was there, so these steps cannot overlap.
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(std::max(placeBytes, FSizes.fillerPiece)));
    std::vector<bool> writable(places.size(), false);

    // Only the places are saved: the filler is written back as it was read.
    const auto save = [&](const TByteRange& range) {
        // Read again now, a place already written would give this probe's own stamps, and the
        // journal would later put those back as content.
        if (AlreadySaved(range)) return true;
        try {
            device.ReadAt(buffer.Data(), range.length, range.offset);
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
            return false;
        }
        // Noted only once appended: if Append throws, FSaved does not claim a range the journal
        // lacks.
        journal.Append(range, buffer.Data());
        NoteSaved(range);
        return true;
    };
    FObserver.Notify(TProbeRoundPlanned{round, places});
    FObserver.Notify(TProbePhaseStarted{TProbePhase::Saving});
    try {
        for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i)
            writable[i] = save({places[i], placeBytes});
        // Must come before the round's first write to the device: after a power cut, the file is
        // the only copy of what the places held.
        journal.MakeDurable();
    } catch (const TDeviceGone&) {
        throw;
    } catch (const platform::Exception& error) {
        // The journal failed: nothing of this round is written.
        FObserver.Notify(TErrorLine{
            FContext, platform::FormatText(texts::JournalCannotBeWritten, {journal.Path(), error.Message()})});
        // Probe takes false to mean that this round wrote nothing: in round 1 it deletes the
        // journal, later it goes on to the restore.
        return false;
    }

    const TSectorStamp stamp(FKey);
    const auto write = [&](const TByteRange& range) {
        stamp.Stamp(buffer.Data(), range.length, range.offset);
        try {
            device.WriteAt(buffer.Data(), range.length, range.offset);
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
            return false;
        }
        return true;
    };
    FObserver.Notify(TProbePhaseStarted{TProbePhase::Writing});
    // From here on writable means written: a failed write turns it off, so the place is reported
    // as unreadable and is not read back.
    for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i)
        if (writable[i]) writable[i] = write({places[i], placeBytes});
    // Written last: a drive that keeps only the last data written past its capacity shows it at this
    // round's places past it.
    if (sentinel >= 0 && AlreadySaved({sentinel, placeBytes}) && !FObserver.StopRequested())
        write({sentinel, placeBytes});
    // The ranges start again from the first, so a skip left by the previous round must not carry
    // over.
    FFillerSkipUntil = 0;
    // Counts bytes written back, not bytes read: a piece that is all stamps or cannot be read adds
    // nothing and does not bring the end nearer.
    std::int64_t rewritten = 0;
    for (std::size_t i = 0; i < filler.size() && rewritten < FSizes.cacheBytes + FSizes.fillerMargin &&
                            !FObserver.StopRequested();
         ++i)
        rewritten += RewriteFiller(device, filler[i], buffer.Data(), round);
    try {
        device.Flush();
    } catch (const platform::DeviceGoneError& error) {
        Gone(error.Message());
    } catch (const platform::Exception&) {
        // What did not reach the medium reads back as lost.
    }

    // True although nothing was read back: the device may have been written, and Probe must
    // restore it rather than delete the journal.
    if (FObserver.StopRequested()) return true;
    FObserver.Notify(TProbePhaseStarted{TProbePhase::Reading});
    for (std::size_t i = 0; i < places.size() && !FObserver.StopRequested(); ++i) {
        // Unreadable stands for a place that was not saved, was not written or fails to read.
        TPlaceResult result{places[i], placeBytes, TPlaceState::Unreadable};
        result.round = round;
        result.written = writable[i];
        if (writable[i]) {
            try {
                device.ReadAt(buffer.Data(), placeBytes, places[i]);
                // Marks where this place's runs will start, so that the search below compares it
                // only with runs found before it.
                const std::size_t first = FRuns.size();
                result = JudgePlace(stamp, buffer.Data(), placeBytes, places[i], &FRuns);
                result.round = round;
                for (std::size_t run = first; run < FRuns.size(); ++run) FRuns[run].round = round;
                // Its own stamp read back, but also shown at another address: one spot for two.
                for (std::size_t run = 0; result.state == TPlaceState::Kept && run < first; ++run) {
                    if (!FRuns[run].Own() && FRuns[run].of >= result.offset && FRuns[run].of < result.End()) {
                        result.state = TPlaceState::Overwritten;
                        // Stamps of 4 GiB found earlier at 12 GiB mean that one spot answers to
                        // both: the place at 4 GiB becomes Overwritten, with a distance of 8 GiB.
                        result.aliasDistance = std::llabs(FRuns[run].at - FRuns[run].of);
                    }
                }
            } catch (const platform::DeviceGoneError& error) {
                Gone(error.Message());
            } catch (const platform::Exception&) {
            }
        }
        FPlaces.push_back(result);
        FObserver.Notify(TProbePlaceRead{result, round});
    }
    return true;
}

// Reads a filler range, records the stamps found in it and writes the rest back unchanged; returns
// the bytes written back. The range must fit in the buffer RunRound lends. Nothing here is
// journaled, so only bytes just read may be written.
std::int64_t TCapacityProbe::RewriteFiller(platform::TBlockDevice& device, const TByteRange& range,
                                          std::uint8_t* buffer, int round) {
    const auto read = [&](std::uint8_t* into, const TByteRange& part) {
        try {
            device.ReadAt(into, part.length, part.offset);
            return true;
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
        }
        return false;
    };
    // How much of the buffer holds data really read, from the start of the range: stamps are
    // looked for and bytes written back within it alone.
    std::int64_t readable = range.length;
    if (!read(buffer, range)) {
        // Block by block to the first that fails: a fault below what the places may have kept. The rest of
        // the range is left as it is.
        readable = 0;
        while (readable < range.length) {
            const TByteRange block{range.offset + readable, std::min(FSizes.placeBytes, range.length - readable)};
            if (!read(buffer + readable, block)) {
                TPlaceResult fault{block.offset, block.length, TPlaceState::Unreadable};
                fault.round = round;
                fault.written = false;
                // Recorded in the first round only, where JudgeDevice gets it along with the
                // places; later rounds just stop at the block.
                if (round == 1) FPlaces.push_back(fault);
                break;
            }
            readable += block.length;
        }
    }
    const std::size_t first = FRuns.size();
    FindStampRuns(TSectorStamp(FKey), buffer, readable, range.offset, FRuns);
    for (std::size_t run = first; run < FRuns.size(); ++run) FRuns[run].round = round;

    // What it read is written back, but for this probe's stamps (and, off the sectors' bounds, the sector
    // either side, where a wrap at a byte count leaves pieces of them): a drive whose cache goes by address
    // would show them there once the places are restored.
    const std::int64_t block = FLogical;
    const auto down = [block](std::int64_t at) { return at / block * block; };
    const auto up = [block](std::int64_t at) { return (at + block - 1) / block * block; };
    std::int64_t written = 0;
    // A skip from the previous range can reach into this one, so writing starts after it, held
    // between the range's start and its readable end.
    std::int64_t cursor = std::max(range.offset, std::min(FFillerSkipUntil, range.offset + readable));
    // Writes back from the cursor up to `to` and moves the cursor there even if the write failed,
    // so that no byte is tried twice. A `to` at or behind the cursor, as when runs follow closely,
    // writes nothing.
    const auto put = [&](std::int64_t to) {
        if (to <= cursor) return;
        try {
            device.WriteAt(buffer + (cursor - range.offset), to - cursor, cursor);
            written += to - cursor;
        } catch (const platform::DeviceGoneError& error) {
            Gone(error.Message());
        } catch (const platform::Exception&) {
            // It was to hold what it holds: a write that failed changed nothing the probe must put back.
        }
        cursor = to;
    };
    for (std::size_t run = first; run < FRuns.size(); ++run) {
        // Take 512-byte sectors and eight stamps of offset 0 found at 1,000,000. That distance is
        // no multiple of 512, so the margin is 512, and the stretch left out goes from 999,488
        // rounded down to 999,424, up to 1,004,608 rounded up to 1,005,056. Found at 1,024,000
        // instead, they would need no margin and only their own 4096 bytes would be left out.
        const std::int64_t margin = (FRuns[run].at - FRuns[run].of) % SectorSize == 0 ? 0 : SectorSize;
        const std::int64_t from = std::max(range.offset, down(FRuns[run].at - margin));
        put(std::min(from, range.offset + readable));
        // The full skip is kept, past this range's end if need be, while the cursor is held
        // inside; the next range picks up the remainder.
        FFillerSkipUntil =
            std::max(FFillerSkipUntil, up(FRuns[run].at + FRuns[run].sectors * SectorSize + margin));
        cursor = std::max(cursor, std::min(FFillerSkipUntil, range.offset + readable));
    }
    put(range.offset + readable);
    return written;
}

// Turns a finding into the result shown: 8,000,000 bytes in 512-byte sectors are 15,625 sectors,
// so the last good one is 15,624, and a capacity of 0 gives -1. verdictKnown must be set before
// ProbeSummaryLine is called, which chooses its sentence by it; it also keeps End from writing
// another summary.
void TCapacityProbe::Finish(TProbeFinding finding) {
    FResult.verdict = finding.verdict;
    FResult.capacity = finding.capacity / FLogical * FLogical;  // whole sectors, never more than was found
    FResult.lost = finding.lost;
    FResult.lastGoodSector = FResult.capacity / FLogical - 1;
    FResult.verdictKnown = true;
    FResult.summary = ProbeSummaryLine(FResult, finding.verdict == TProbeVerdict::Authentic ? TOutcome::Passed
                                                                                            : TOutcome::Failed);
    if (finding.verdict == TProbeVerdict::Authentic) {
        // What was proven, and what a probe cannot prove.
        std::vector<std::int64_t> offsets;
        for (const TPlaceResult& place : FPlaces) offsets.push_back(place.offset);
        std::sort(offsets.begin(), offsets.end());
        std::int64_t filler = 0;
        for (const TByteRange& range : FillerRanges(FSizes, offsets)) filler += range.length;
        // The smaller of the two is told, since a small device may have less room for filler than
        // the cache size asked for.
        FResult.summary += platform::FormatText(texts::AuthenticProof,
                                                {std::to_string(FPlaces.size()),
                                                 FormatByteSize(std::min(FSizes.cacheBytes, filler))});
    }
}

}  // namespace engine
