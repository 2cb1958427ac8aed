#pragma once
// When the checked fill looks back at what it wrote, and where. A pass reads a
// few small pieces: the test's first one (a drive that wraps lands over its
// oldest data first), the newest one known to be on the medium (a drive that
// loses what lies past its real size loses those first), and two more spread
// over everything written so far, from a sequence that comes back to every
// region again and again as the fill grows. Passes come at most every
// LeastInterval bytes, and only while their reads have taken less than Budget
// of the fill's time (and a small allowance, which a drive's first reads, slow
// on some, may take without holding back the passes that follow), so a sound
// drive pays little whatever its seek time. Whatever the budget, a pass comes
// once the fill has gone an eighth further than at the last one: on a medium
// so fast that the budget holds passes back, a drive that loses data is still
// caught before the fill has written much more than it keeps, at the cost of a
// few dozen passes over a whole drive. Pure: the caller measures the time.
#include <cstdint>
#include <vector>

namespace engine {

class TSamplePlan {
public:
    // The size, offset unit and alignment of a piece: a page, a multiple of every sector size.
    static constexpr std::int64_t PieceSize = 4096;
    static constexpr std::int64_t LeastInterval = 8 * 1024 * 1024;
    static constexpr double Budget = 0.04;
    static constexpr double AllowanceSeconds = 0.05;
    static constexpr std::int64_t GrowthShare = 8;  // a pass at least every 1/8 more written

    // True when a pass is due with `written` bytes written and `fillSeconds` of
    // fill so far (its passes included).
    bool PassDue(std::int64_t written, double fillSeconds) const;
    // False while the fill has not gone LeastInterval past the last pass: no
    // pass can be due, whatever the time (checked before the clock is read).
    bool IntervalReached(std::int64_t written) const { return written - FLastPassAt >= LeastInterval; }
    // The test offsets of the next pass's pieces, the first ones first: all
    // below `onMedium` (the bytes known to be on the medium), none twice.
    std::vector<std::int64_t> NextPass(std::int64_t onMedium);
    // The pass ended at `written` bytes and took `seconds`.
    void PassDone(std::int64_t written, double seconds);

private:
    std::int64_t FLastPassAt = 0;
    double FSamplingSeconds = 0;
    std::uint64_t FSpreadIndex = 0;  // the next term of the spreading sequence
};

}  // namespace engine
