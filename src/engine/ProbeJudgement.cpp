/*
 * Turns what was read back from the probed places into a verdict on the device. JudgePlace
 * compares one place with the run's stamps, sector by sector; JudgeDevice then weighs the places
 * together. The verdicts are tried in a fixed order: a wrap outranks everything, then a fault with
 * kept places beyond it, then a lost tail, and only what remains is authentic. No state is kept
 * between calls.
 */
#include "engine/ProbeJudgement.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace engine {

namespace {

bool AllBytes(const std::uint8_t* bytes, std::int64_t length, std::uint8_t value) {
    return std::all_of(bytes, bytes + length, [value](std::uint8_t byte) { return byte == value; });
}

// None is neutral and Mixed absorbs the rest, so the result does not depend on the order of
// joining: Zeros with Zeros stays Zeros, Zeros with Ones gives Mixed.
TLostContent Joined(TLostContent a, TLostContent b) {
    if (a == TLostContent::None) return b;
    if (b == TLostContent::None || a == b) return a;
    return TLostContent::Mixed;
}

TLostContent LostSector(const std::uint8_t* sector) {
    if (AllBytes(sector, SectorSize, 0x00)) return TLostContent::Zeros;
    if (AllBytes(sector, SectorSize, 0xFF)) return TLostContent::Ones;
    return TLostContent::OtherData;
}

// An unreadable place brought back no content to classify, so its state stands in for it as
// Errors.
TLostContent LostOf(const TPlaceResult& place) {
    return place.state == TPlaceState::Unreadable ? TLostContent::Errors : place.lost;
}

}  // namespace

TPlaceResult JudgePlace(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset) {
    TPlaceResult result{offset, length};
    for (std::int64_t done = 0; done + SectorSize <= length; done += SectorSize) {
        const std::uint8_t* sector = bytes + done;
        if (stamp.Holds(sector, offset + done)) continue;
        const std::int64_t other = stamp.StampedOffset(sector);
        // A stamp of this run, intact but made for another offset: a sector at 0 holding the stamp
        // of 8 GiB gives a distance of 8 GiB. The first such sector of the place sets the
        // distance; later ones leave it alone.
        if (other >= 0) {
            // The strongest evidence: one overwritten sector proves the wrap, whatever the others hold.
            if (result.state != TPlaceState::Overwritten) result.aliasDistance = std::llabs(other - (offset + done));
            result.state = TPlaceState::Overwritten;
        } else if (result.state == TPlaceState::Kept || result.state == TPlaceState::Lost) {
            // Reached only from Kept or Lost, so a later lost sector cannot downgrade a place
            // already found overwritten.
            result.state = TPlaceState::Lost;
            result.lost = Joined(result.lost, LostSector(sector));
        }
    }
    // Lost sectors met before an overwritten one have already set a kind; it is cleared because it
    // describes lost places only.
    if (result.state != TPlaceState::Lost) result.lost = TLostContent::None;
    return result;
}

TProbeFinding JudgeDevice(std::vector<TPlaceResult> places, std::int64_t claimed) {
    TProbeFinding finding;
    finding.capacity = claimed;
    // A wrap: every distance between two offsets of one spot is a multiple of the real capacity.
    std::int64_t wrap = 0;
    // Since gcd(0, x) is x, the first distance starts the chain. Distances of 32 GiB and 48 GiB
    // leave 16 GiB, the largest size that explains both.
    for (const TPlaceResult& place : places)
        if (place.state == TPlaceState::Overwritten && place.aliasDistance > 0)
            wrap = std::gcd(wrap, place.aliasDistance);
    if (wrap > 0) {
        finding.verdict = TProbeVerdict::Wraps;
        finding.capacity = std::min(wrap, claimed);
        return finding;
    }
    // The tail walk and the kept ends below read neighbours in offset order, while callers may
    // pass places in any order.
    std::sort(places.begin(), places.end(),
              [](const TPlaceResult& a, const TPlaceResult& b) { return a.offset < b.offset; });
    // The run of places not kept that reaches the end.
    auto tail = places.end();
    while (tail != places.begin() && std::prev(tail)->state != TPlaceState::Kept) --tail;
    // The search stops at the tail, so a hit has a kept place somewhere after it. With none, the
    // result equals tail.
    const auto firstFault = std::find_if(places.begin(), tail,
                                         [](const TPlaceResult& place) { return place.state != TPlaceState::Kept; });
    // Gives 0 when no place before the limit was kept.
    const auto keptEndBefore = [&](auto limit) {
        std::int64_t end = 0;
        for (auto place = places.begin(); place != limit; ++place)
            if (place->state == TPlaceState::Kept) end = std::max(end, place->End());
        return end;
    };
    // For kept, lost, kept, lost the tail is the last place and the first fault the second: the
    // device is failing, and its capacity ends with the first place.
    if (firstFault != tail) {
        finding.verdict = TProbeVerdict::Failing;
        finding.capacity = keptEndBefore(firstFault);
        // Runs to the very end, so the tail's losses count in the kind as well.
        for (auto place = firstFault; place != places.end(); ++place)
            if (place->state != TPlaceState::Kept) finding.lost = Joined(finding.lost, LostOf(*place));
        return finding;
    }
    if (tail == places.end()) return finding;  // every place kept
    finding.verdict = TProbeVerdict::LosesWrites;
    finding.keptEnd = keptEndBefore(tail);
    // With 4096-byte places, one kept at 0 and the next lost at 1 MiB, keptEnd is 4096 and lostEnd
    // 1052672. The capacity reported is the proven lower bound.
    finding.lostEnd = tail->End();
    finding.capacity = finding.keptEnd;
    for (auto place = tail; place != places.end(); ++place) finding.lost = Joined(finding.lost, LostOf(*place));
    return finding;
}

}  // namespace engine
