#include "engine/probe/ProbeJudgement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

namespace engine {

namespace {

bool AllBytes(const std::uint8_t* bytes, std::int64_t length, std::uint8_t value) {
    return std::all_of(bytes, bytes + length, [value](std::uint8_t byte) { return byte == value; });
}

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

TLostContent LostOf(const TPlaceResult& place) {
    return place.state == TPlaceState::Unreadable ? TLostContent::Errors : place.lost;
}

std::uint64_t Word(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Where every byte of a medium that wraps at `wrap` came from, after writes in order.
class TWrappedMedium {
public:
    explicit TWrappedMedium(std::int64_t wrap) : FWrap(wrap) {}

    void Write(std::int64_t offset, std::int64_t length) {
        if (length > FWrap) {  // only its last `wrap` bytes stay
            offset += length - FWrap;
            length = FWrap;
        }
        const std::int64_t spot = offset % FWrap;
        if (spot + length <= FWrap) {
            Assign(spot, spot + length, offset);
        } else {
            Assign(spot, FWrap, offset);
            Assign(0, spot + length - FWrap, offset + (FWrap - spot));
        }
    }
    // The offset whose byte the address shows, or -1 when nothing written is there.
    std::int64_t Source(std::int64_t address) const {
        const std::int64_t spot = address % FWrap;
        auto segment = FSegments.upper_bound(spot);
        if (segment == FSegments.begin()) return -1;
        --segment;
        if (spot >= segment->second.end) return -1;
        return segment->second.source + (spot - segment->first);
    }

private:
    struct TSegment {
        std::int64_t end;
        std::int64_t source;  // the offset whose byte lies at the segment's start
    };
    void Assign(std::int64_t start, std::int64_t end, std::int64_t source) {
        // Cut the segments that straddle either bound, then replace what lies between.
        Split(start);
        Split(end);
        FSegments.erase(FSegments.lower_bound(start), FSegments.lower_bound(end));
        FSegments[start] = {end, source};
    }
    void Split(std::int64_t at) {
        auto segment = FSegments.upper_bound(at);
        if (segment == FSegments.begin()) return;
        --segment;
        if (segment->first < at && at < segment->second.end) {
            FSegments[at] = {segment->second.end, segment->second.source + (at - segment->first)};
            segment->second.end = at;
        }
    }

    std::int64_t FWrap;
    std::map<std::int64_t, TSegment> FSegments;  // by start
};

// True when a medium that wraps at `wrap` explains every stamp the first round read.
bool ConsistentWrap(std::int64_t wrap, const std::vector<TPlaceResult>& sortedPlaces, const std::vector<TStampRun>& runs) {
    TWrappedMedium medium(wrap);
    for (const TPlaceResult& place : sortedPlaces)
        if (place.round == 1 && place.written) medium.Write(place.offset, place.length);
    for (const TPlaceResult& place : sortedPlaces) {
        if (place.round != 1 || !place.written || place.state == TPlaceState::Unreadable) continue;
        // On such a medium every byte of a place written shows some stamp of this run.
        if (place.state == TPlaceState::Lost || place.lost != TLostContent::None) return false;
    }
    for (const TStampRun& run : runs) {
        if (run.round != 1) continue;
        const std::int64_t last = (run.sectors - 1) * SectorSize;
        if (medium.Source(run.at) != run.of || medium.Source(run.at + last) != run.of + last) return false;
    }
    return true;
}

}  // namespace

void FindStampRuns(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset,
                   std::vector<TStampRun>& runs) {
    // A sector's stamp: its offset, then the run's key, then the pattern. Search for the key at any byte, by
    // one of its bytes that neither zeros nor 0xFF hold, so that blank stretches go by at memchr's pace.
    std::array<std::uint8_t, SectorSize> expected;
    stamp.Stamp(expected.data(), SectorSize, 0);
    const std::uint8_t* key = expected.data() + 8;
    std::size_t probe = 0;
    while (probe < 7 && (key[probe] == 0x00 || key[probe] == 0xFF)) ++probe;

    const auto found = runs.size();
    std::int64_t lastHeader = -1, lastOf = -1;
    const std::uint8_t* const end = bytes + length;
    for (const std::uint8_t* at = bytes + 8 + probe; at < end;) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, key[probe], static_cast<std::size_t>(end - at)));
        if (at == nullptr) break;
        const std::int64_t header = (at - bytes) - static_cast<std::int64_t>(8 + probe);
        ++at;
        if (header < 0 || header + 16 > length || std::memcmp(bytes + header + 8, key, 8) != 0) continue;
        const std::uint64_t of = Word(bytes + header);
        if (of % SectorSize != 0 || of > (std::uint64_t{1} << 62)) continue;
        const std::int64_t available = std::min<std::int64_t>(SectorSize, length - header);
        bool holds;
        if (available == SectorSize) {
            holds = stamp.Holds(bytes + header, static_cast<std::int64_t>(of));
        } else {  // cut by the read's end: what is there must match
            stamp.Stamp(expected.data(), SectorSize, static_cast<std::int64_t>(of));
            holds = std::memcmp(bytes + header, expected.data(), static_cast<std::size_t>(available)) == 0;
        }
        if (!holds) continue;
        if (runs.size() > found && header == lastHeader + SectorSize &&
            static_cast<std::int64_t>(of) == lastOf + SectorSize) {
            ++runs.back().sectors;
        } else {
            runs.push_back({offset + header, static_cast<std::int64_t>(of), 1});
        }
        lastHeader = header;
        lastOf = static_cast<std::int64_t>(of);
        at = bytes + header + std::min<std::int64_t>(SectorSize, length - header);  // no header inside a stamp
    }
}

TPlaceResult JudgePlace(const TSectorStamp& stamp, const std::uint8_t* bytes, std::int64_t length, std::int64_t offset,
                        std::vector<TStampRun>* runs) {
    TPlaceResult result{offset, length};
    std::vector<TStampRun> found;
    FindStampRuns(stamp, bytes, length, offset, found);
    // Bytes that no stamp covers: less than a sector between two runs is what a wrap at a byte count
    // leaves of a sector cut by another's; a whole sector is lost.
    std::int64_t covered = 0;
    const auto gap = [&](std::int64_t to) {
        for (std::int64_t sector = covered; to - sector >= SectorSize; sector += SectorSize)
            result.lost = Joined(result.lost, LostSector(bytes + sector));
    };
    bool foreign = false;
    for (const TStampRun& run : found) {
        const std::int64_t start = run.at - offset;
        gap(start);
        covered = std::min(length, start + run.sectors * SectorSize);
        if (!run.Own() && !foreign) {
            foreign = true;
            result.aliasDistance = std::llabs(run.at - run.of);
        }
    }
    gap(length);
    if (foreign) {
        // The strongest evidence: another offset's stamp proves two addresses share a spot.
        result.state = TPlaceState::Overwritten;
    } else if (result.lost != TLostContent::None) {
        result.state = TPlaceState::Lost;
    }
    if (runs != nullptr) runs->insert(runs->end(), found.begin(), found.end());
    return result;
}

TProbeFinding JudgeDevice(std::vector<TPlaceResult> places, const std::vector<TStampRun>& runs, std::int64_t claimed) {
    TProbeFinding finding;
    finding.capacity = claimed;
    std::sort(places.begin(), places.end(),
              [](const TPlaceResult& a, const TPlaceResult& b) { return a.offset < b.offset; });

    // A wrap: every distance between two offsets of one spot is a multiple of the real capacity.
    std::int64_t wrap = 0;
    for (const TStampRun& run : runs)
        if (run.round == 1 && !run.Own()) wrap = std::gcd(wrap, std::llabs(run.at - run.of));
    if (wrap >= SectorSize && wrap < claimed && ConsistentWrap(wrap, places, runs)) {
        finding.verdict = TProbeVerdict::Wraps;
        finding.capacity = wrap;
        return finding;
    }

    // No wrap explains the stamps seen elsewhere: what was read there is recent data, lost like any other,
    // and a place whose stamp shows at another address kept it only as the last thing written.
    std::vector<std::pair<std::int64_t, std::int64_t>> shown;  // (of, at) of every stamp seen away from its offset
    for (const TStampRun& run : runs)
        if (!run.Own()) shown.emplace_back(run.of, run.at);
    std::sort(shown.begin(), shown.end());
    for (TPlaceResult& place : places) {
        if (place.state == TPlaceState::Overwritten) {
            place.state = TPlaceState::Lost;
            place.lost = Joined(TLostContent::RecentData, place.lost);
        } else if (place.state == TPlaceState::Kept) {
            auto other = std::lower_bound(shown.begin(), shown.end(), std::make_pair(place.offset, std::numeric_limits<std::int64_t>::min()));
            for (; other != shown.end() && other->first < place.End(); ++other) {
                if (other->second < place.offset || other->second >= place.End()) {
                    place.state = TPlaceState::Lost;
                    place.lost = TLostContent::RecentData;
                    break;
                }
            }
        }
    }

    // The run of places not kept that reaches the end.
    auto tail = places.end();
    while (tail != places.begin() && std::prev(tail)->state != TPlaceState::Kept) --tail;
    const auto firstFault = std::find_if(places.begin(), tail,
                                         [](const TPlaceResult& place) { return place.state != TPlaceState::Kept; });
    const auto keptEndBefore = [&](auto limit) {
        std::int64_t end = 0;
        for (auto place = places.begin(); place != limit; ++place)
            if (place->state == TPlaceState::Kept) end = std::max(end, place->End());
        return end;
    };
    const auto boundary = [&](auto lost) {
        finding.keptEnd = keptEndBefore(lost);
        finding.lostEnd = lost->End();
        finding.lostPlace = lost->written ? lost->offset : -1;
        finding.capacity = finding.keptEnd;
        for (auto place = lost; place != places.end(); ++place)
            if (place->state != TPlaceState::Kept) finding.lost = Joined(finding.lost, LostOf(*place));
    };
    if (firstFault != tail) {
        finding.verdict = TProbeVerdict::Failing;
        boundary(firstFault);
        return finding;
    }
    if (tail == places.end()) return finding;  // every place kept
    finding.verdict = TProbeVerdict::LosesWrites;
    boundary(tail);
    return finding;
}

}  // namespace engine
