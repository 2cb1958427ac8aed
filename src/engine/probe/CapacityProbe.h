#pragma once
// The capacity probe: whether a device (a whole disk, stick or card, or an
// image file) really keeps what it claims, in seconds, leaving its content as
// it was.
//
// It refuses a partition, a device with a mounted file system and an image
// attached to a loop device, and holds the device exclusively. Before a round
// writes its places, their content is saved in the journal (ProbeJournal.h),
// on another drive, and put on its medium. A round writes this run's sector
// stamps at its places (ProbePlan.h), then rewrites the filler with what it
// holds so that a drive's cache no longer holds them, and reads the places
// back past every cache (ProbeJudgement.h). Narrowing rounds follow while a
// boundary between kept and lost places is known to less than FinestStep.
// Then every place is restored, checked, and the journal deleted.
//
// A stop is taken at the next place or range: the probe restores, then ends.
// A device that goes away leaves the journal, and says how to restore it. A
// journal left by an earlier probe of the same device is restored first; one
// written for another device is refused.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/probe/ProbeJournal.h"
#include "engine/probe/ProbeJudgement.h"
#include "engine/probe/ProbePlan.h"
#include "engine/TestObserver.h"
#include "platform/DeviceStanding.h"

namespace platform {
class TBlockDevice;
}

namespace engine {

struct TProbeOptions {
    std::string journalFolder;                // where the journal goes: another drive than the device's
    std::int64_t cacheBytes = 256 * ProbeMiB;  // the largest drive cache the filler must push the places out of
};

// Why nothing could be done: the command line's exit status 2.
enum class TProbeRefusal { None, AccessDenied, Refused };

class TCapacityProbe {
public:
    TCapacityProbe(TTestObserver& observer, TProbeOptions options);
    ~TCapacityProbe();

    // Probes `path`. Passed: authentic; Failed: counterfeit, failing, or the probe could not end
    // (device gone, restore failed); Stopped; NotStarted with Refusal() telling why.
    TOutcome Probe(const std::string& path);
    // Restores `path` from the journal an interrupted probe left: Passed when restored and checked.
    TOutcome Restore(const std::string& path);

    TProbeRefusal Refusal() const { return FRefusal; }
    const TProbeResult& Result() const { return FResult; }

private:
    struct TDeviceGone {};
    TOutcome Refuse(std::string_view message, TProbeRefusal refusal = TProbeRefusal::Refused);
    // Tells the result (its summary line also without a verdict) and the end.
    TOutcome End(TOutcome outcome);
    // Opens the device for writing once it is known to be free; nullptr after a refusal.
    std::unique_ptr<platform::TBlockDevice> OpenFree(const std::string& path);
    enum class TRestoreEnd {
        Restored,  // the device holds its saved bytes again, the journal is gone
        Partly,    // some ranges remain different (named), or the journal is damaged: it is kept
        Refused,   // no evidence that the device is the one probed, unchanged since: nothing written
    };
    // Puts back what the journal at FJournalPath holds (`known`: as already read). `earlier`: a journal an
    // interrupted probe left, whose device must first show it is the one probed and unchanged since.
    TRestoreEnd RestoreJournal(platform::TBlockDevice& device, const TJournalContents* known, bool earlier);
    std::int64_t FirstStampOf(platform::TBlockDevice& device, const TJournalContents& contents);
    // The verdict of a device that would not take its content back at `offset`.
    void FinishFailingAt(std::int64_t offset, std::int64_t claimed);
    // One round; false when the journal could not be written (then nothing of the round was written).
    // `sentinel`: a place written before and found lost, written again last (or -1).
    bool RunRound(platform::TBlockDevice& device, TProbeJournal& journal, const std::vector<std::int64_t>& places,
                  int round, std::int64_t sentinel = -1);
    // Reads the filler's range and writes back what it holds but this probe's stamps; the bytes written.
    std::int64_t RewriteFiller(platform::TBlockDevice& device, const TByteRange& range, std::uint8_t* buffer, int round);
    bool AlreadySaved(const TByteRange& range) const;
    void NoteSaved(const TByteRange& range);
    void Finish(TProbeFinding finding);
    [[noreturn]] void Gone(const std::string& reason);

    TTestObserver& FObserver;
    TProbeOptions FOptions;
    TProbeRefusal FRefusal = TProbeRefusal::None;
    TProbeResult FResult;
    bool FRestoreOnly = false;
    std::string FPath;
    std::string FContext;
    std::string FJournalPath;
    platform::TDeviceIdentity FIdentity;
    std::optional<TJournalContents> FEarlier;  // the journal an interrupted probe of this device left
    TProbeSizes FSizes;
    std::int64_t FLogical = 512;
    std::uint64_t FKey = 0;
    std::vector<TPlaceResult> FPlaces;  // every place read back so far, and the filler's unreadable blocks
    std::vector<TStampRun> FRuns;       // every run of this probe's stamps that its reads showed
    std::int64_t FFillerSkipUntil = 0;  // where the filler may be written again past the last stamps it showed
    std::vector<TByteRange> FSaved;     // what the journal holds, merged, by offset
    std::int64_t FFirstLeft = -1;       // the lowest offset a restore could not put back, or -1
    bool FNothingTakenBack = false;     // the last restore put back not one of its ranges
};

// "Sonde de capacité : <verdict> — capacité réelle probable : ..." for a
// result with its verdict; else what became of the probe ("arrêtée", ...).
std::string ProbeSummaryLine(const TProbeResult& result, TOutcome outcome);
// "Restauration : réussie", or what became of it.
std::string RestoreSummaryLine(TOutcome outcome);

}  // namespace engine
