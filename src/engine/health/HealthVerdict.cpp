/*
 * Turns the values read from smartctl into a verdict and the French reasons for it. JudgeHealth
 * first rules out a device without health data, then passes one TReasons collector through the
 * rules for the overall assessment, the attributes, the NVMe log, the self-tests and the wear. The
 * rules never set the verdict themselves: they file reasons as bad or caution, and the collector
 * derives the verdict from which lists are filled. The order of the rules therefore decides only
 * the order of reasons within a level. Nothing is kept between calls.
 */
#include "engine/health/HealthVerdict.h"

#include <cstdio>
#include <string_view>

#include "engine/health/AttributeNames.h"
#include "engine/health/HealthTexts.h"
#include "platform/PlatformTexts.h"

namespace engine::health {

namespace {

namespace texts = ::texts::health;
using platform::FormatText;

// Words a count, with the singular for exactly 1. Zero would come out as a plural, so callers
// check that the count is positive first.
std::string Count(std::int64_t count, std::string_view one, std::string_view many) {
    return count == 1 ? std::string(one) : FormatText(many, {std::to_string(count)});
}

// The ATA attributes whose normalised value is the life left in percent, by smartctl's names.
constexpr std::string_view LifeLeftNames[] = {"Wear_Leveling_Count", "Media_Wearout_Indicator", "SSD_Life_Left",
                                              "Percent_Lifetime_Remain", "Remaining_Lifetime_Perc"};

struct TCriticalBit {
    int bit;
    std::string_view text;
};
// JudgeNvme also uses this table to tell which bits are known: a bit added here gets its own text
// and no longer triggers the hexadecimal fallback.
constexpr TCriticalBit CriticalBits[] = {
    {0x01, texts::SpareBelowThreshold}, {0x02, texts::TemperatureWarning}, {0x04, texts::ReliabilityDegraded},
    {0x08, texts::ReadOnlyMedium},      {0x10, texts::VolatileBackupFailed}};

// Gathers reasons at two levels; a single bad one outweighs any number of cautions.
class TReasons {
public:
    void Bad(std::string text) { Add(FBad, std::move(text)); }
    void Caution(std::string text) { Add(FCaution, std::move(text)); }

    // Callable only on an rvalue, because it empties the collector. The verdict must be worked out
    // before FBad is moved away, since the list can't be relied on afterwards.
    THealthJudgement Judgement() && {
        THealthJudgement judgement;
        judgement.verdict = !FBad.empty() ? THealthVerdict::Bad : !FCaution.empty() ? THealthVerdict::Caution
                                                                                   : THealthVerdict::Good;
        judgement.reasons = std::move(FBad);
        judgement.reasons.insert(judgement.reasons.end(), FCaution.begin(), FCaution.end());
        return judgement;
    }

private:
    // A reason said once, whichever rule found it first.
    void Add(std::vector<std::string>& list, std::string text) {
        // Both lists are searched, so a text already held at either level is dropped and keeps the
        // level it was first given.
        for (const auto* seen : {&FBad, &FCaution})
            for (const std::string& reason : *seen)
                if (reason == text) return;
        list.push_back(std::move(text));
    }
    std::vector<std::string> FBad;
    std::vector<std::string> FCaution;
};

void JudgeAttributes(const THealthData& data, TReasons& reasons) {
    for (const TAtaAttribute& attribute : data.attributes) {
        const std::string label = AttributeLabel(attribute);
        // Relies on smartctl's own whenFailed and does not compare value with threshold again; an
        // empty whenFailed gives no reason.
        if (attribute.whenFailed == "now") {
            reasons.Bad(FormatText(texts::AttributeFailingNow, {label, std::to_string(attribute.value),
                                                                std::to_string(attribute.threshold)}));
        } else if (attribute.whenFailed == "past") {
            reasons.Caution(FormatText(texts::AttributeFailedPast, {label}));
        }
    }
    struct TCounted {
        int id;
        std::string_view one;
        std::string_view many;
    };
    constexpr TCounted Counted[] = {{attribute::Reallocated, texts::ReallocatedOne, texts::Reallocated},
                                    {attribute::Pending, texts::PendingOne, texts::Pending},
                                    {attribute::Uncorrectable, texts::UncorrectableOne, texts::Uncorrectable},
                                    {attribute::ReallocationEvents, texts::ReallocationEventsOne,
                                     texts::ReallocationEvents}};
    for (const TCounted& counted : Counted) {
        // The low 32 bits: some makers keep other counts in the raw value's upper bytes.
        const TAtaAttribute* found = data.Attribute(counted.id);
        // A missing attribute counts as 0 and gives no reason. The mask also keeps the result from
        // being negative: a raw value of 0x000100000003 counts as 3.
        const std::int64_t count = found != nullptr ? (found->raw & 0xFFFFFFFF) : 0;
        if (count > 0) reasons.Caution(Count(count, counted.one, counted.many));
    }
}

void JudgeNvme(const TNvmeHealth& nvme, TReasons& reasons) {
    int unknownBits = nvme.criticalWarning;
    for (const TCriticalBit& bit : CriticalBits) {
        // Clears each known bit whether or not it is set, so what remains after the loop is what
        // the table can't name.
        unknownBits &= ~bit.bit;
        if ((nvme.criticalWarning & bit.bit) != 0) reasons.Bad(std::string(bit.text));
    }
    if (unknownBits != 0) {
        char hex[16];
        // Prints the whole warning, not just the unknown bits: 0x21 gives the spare's reason for
        // bit 0, then "avertissement critique 0x21" for the rest.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(nvme.criticalWarning));
        reasons.Bad(FormatText(texts::OtherCriticalWarning, {hex}));
    }
    // Both figures must be present, and a spare equal to its threshold is still accepted.
    if (nvme.availableSpare && nvme.availableSpareThreshold && *nvme.availableSpare < *nvme.availableSpareThreshold)
        reasons.Bad(std::string(texts::SpareBelowThreshold));
    if (nvme.mediaErrors && *nvme.mediaErrors > 0)
        reasons.Caution(Count(*nvme.mediaErrors, texts::MediaErrorsOne, texts::MediaErrors));
}

// The newest self-test that ran to its end (an aborted one says nothing of the disk).
void JudgeSelfTests(const THealthData& data, TReasons& reasons) {
    for (const TSelfTestEntry& entry : data.selfTests) {
        // The log is newest first, so the first entry not aborted settles the matter. With
        // aborted, passed, failed, the old failure is ignored.
        if (entry.aborted) continue;
        if (!entry.passed) reasons.Bad(FormatText(texts::SelfTestFailed, {entry.status}));
        return;
    }
}

}  // namespace

// NVMe's own figure comes first and may exceed 100. Otherwise the first table row with a known
// name and a value from 0 to 100 is turned round: 8 left means 92 worn. Values above 100 are on
// another scale and would give a negative wear, so they are skipped.
std::optional<int> WearPercent(const THealthData& data) {
    if (data.nvme && data.nvme->percentageUsed) return data.nvme->percentageUsed;
    for (const TAtaAttribute& attribute : data.attributes)
        for (std::string_view name : LifeLeftNames)
            if (attribute.name == name && attribute.value >= 0 && attribute.value <= 100) return 100 - attribute.value;
    return std::nullopt;
}

THealthJudgement JudgeHealth(const THealthData& data) {
    // Must come first: with nothing to judge no rule would add a reason, and the empty collector
    // would answer Good.
    if (!data.HasHealthData()) return THealthJudgement{THealthVerdict::NoData, {std::string(texts::NoDataReason)}};
    TReasons reasons;
    // An NVMe drive "fails" for its critical warning, whose bits say why in plainer words.
    const bool warningSaysWhy = data.nvme && data.nvme->criticalWarning != 0;
    // An absent assessment does not equal false, so only an explicit failure or the exit status
    // bit counts. Leaving this reason out is harmless to the verdict, as any nonzero critical
    // warning makes JudgeNvme add at least one bad reason.
    if ((data.smartPassed == false || (data.exitStatus & exitbit::DiskFailing) != 0) && !warningSaysWhy)
        reasons.Bad(std::string(texts::DiskFailing));
    JudgeAttributes(data, reasons);
    if (data.nvme) JudgeNvme(*data.nvme, reasons);
    JudgeSelfTests(data, reasons);
    if (const std::optional<int> wear = WearPercent(data)) {
        const std::string text = FormatText(texts::Wear, {std::to_string(*wear)});
        // 90 to 99 is a caution and 100 or more is bad, so a wear of 92 adds "usure 92 %" as a
        // caution.
        if (*wear >= 100) reasons.Bad(text);
        else if (*wear >= 90) reasons.Caution(text);
    }
    return std::move(reasons).Judgement();
}

std::string_view VerdictWord(THealthVerdict verdict) {
    switch (verdict) {
        case THealthVerdict::Good: return texts::Good;
        case THealthVerdict::Caution: return texts::Caution;
        case THealthVerdict::Bad: return texts::Bad;
        case THealthVerdict::NoData: return texts::NoData;
    }
    // Reached only by a value outside the enumeration, which is then worded as no data, not as
    // good health.
    return texts::NoData;
}

}  // namespace engine::health
